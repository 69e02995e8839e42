// Init scripts that fix the frame clock the master scene's rate probe sees, so a
// test decides the graphics profile instead of the machine's load.

/** Frames at 20 per second: every animation frame request waits 50 ms. */
export const twentyFramesPerSecond = `
  (() => {
    const timers = new Map();
    let next = 1;
    window.requestAnimationFrame = (callback) => {
      const id = next++;
      timers.set(id, setTimeout(() => { timers.delete(id); callback(performance.now()); }, 50));
      return id;
    };
    window.cancelAnimationFrame = (id) => { clearTimeout(timers.get(id)); timers.delete(id); };
  })();
`;

/** Real frames stamped as if they came 60 times a second: the animated forms stay on a loaded machine. */
export const steadySixtyFramesPerSecond = `
  (() => {
    const native = window.requestAnimationFrame.bind(window);
    let stamp = performance.now();
    let lastFrame = null;
    // Every callback of one real frame shares its stamp, however many components ask.
    window.requestAnimationFrame = (callback) => native((frame) => {
      if (frame !== lastFrame) {
        lastFrame = frame;
        stamp += 1000 / 60;
      }
      callback(stamp);
    });
  })();
`;
