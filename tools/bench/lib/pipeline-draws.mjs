// Counts the scene pipeline's draws from outside the page, for the idle bench and the
// browser test: each draw stamps the lighting layer with its daylight, and the stamp is
// read before it is written (a value that did not change is not written again). The
// script goes in as an init script, before the page's own.

/** The init script: wraps `getAttribute` to count the lighting layer's stamp reads. */
export const countPipelineDraws = `(() => {
  const read = Element.prototype.getAttribute;
  let draws = 0;
  Object.defineProperty(globalThis, '__pipelineDraws', { get: () => (document.querySelector('#scene > .lighting-layer') ? draws : null) });
  Element.prototype.getAttribute = function (name) {
    if (name === 'data-solar-lighting' && this.classList.contains('lighting-layer')) draws += 1;
    return read.call(this, name);
  };
})();`;

/** The pipeline's draws since the document loaded, or null when the page has no pipeline. */
export function pipelineDraws(page) {
  return page.evaluate(() => globalThis.__pipelineDraws ?? null);
}
