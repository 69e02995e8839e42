// What an attacker's markup would try in the page, as script text for either test driver:
// an inline script, an inline event handler and a timer given text (eval by another name).
// Each refusal under the page's policy is noted in `window.__frerinViolations`; each flag
// in `window.__frerinInjected*` shows an attempt that ran.
export const injectionAttempts = `
  window.__frerinViolations = [];
  document.addEventListener('securitypolicyviolation', (event) => window.__frerinViolations.push(event.effectiveDirective));
  const script = document.createElement('script');
  script.textContent = 'window.__frerinInjectedScript = true;';
  document.head.append(script);
  const image = document.createElement('img');
  image.setAttribute('onerror', 'window.__frerinInjectedHandler = true;');
  image.src = 'data:,not-an-image';
  document.body.append(image);
  setTimeout('window.__frerinInjectedEval = true;', 0);
`;

/** Script text giving which attempts ran, and the refusals reported so far. */
export const injectionOutcome = `({
  script: window.__frerinInjectedScript === true,
  handler: window.__frerinInjectedHandler === true,
  eval: window.__frerinInjectedEval === true,
  violations: [...window.__frerinViolations],
})`;
