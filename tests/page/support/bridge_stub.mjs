// A stand-in for the desktop bridge, installed in the page before its script
// runs. It speaks the landed bridge's contract: invoke sends the command name
// under `cmd` merged with the arguments as JSON text, the answer travels back
// as JSON text {ok, value} / {ok, error}, the promise resolves with the value
// or rejects with the plain error string; listeners get {event, payload}.
//
// Answers come from fixtures, one per command name:
//   { value: ... }            resolve with a copy of the value
//   { error: "text" }         reject with the text
//   { sequence: [a, b, ...] } answer a, then b, ...; the last one repeats
//   any of them with delayMs  answer after that many milliseconds of page
//                             time (the tests' paused clock must move on)
//   any of them with hold     answer only when the test calls release(name),
//                             so a working text can be read without a race
// A command without a fixture is rejected as the real table rejects it.
// Other answers come at once, in the same turn of the page's event loop, so
// that whatever follows from them has happened by the next thing a test does.
// Everything the page asked is kept in window.__stub for the test to read.
export function installBridgeStub(fixtures) {
  const answers = JSON.parse(JSON.stringify(fixtures || {}));
  const calls = [];
  const opened = [];
  const listeners = new Map();
  const held = new Map();
  let answered = 0;

  function nextAnswer(name) {
    const entry = answers[name];
    if (!entry) return { error: "command " + name + " not found" };
    if (Array.isArray(entry.sequence)) {
      return entry.sequence.length > 1 ? entry.sequence.shift() : entry.sequence[0];
    }
    return entry;
  }

  function replyText(answer) {
    if (Object.prototype.hasOwnProperty.call(answer, "error")) {
      return JSON.stringify({ ok: false, error: String(answer.error) });
    }
    return JSON.stringify({ ok: true, value: answer.value === undefined ? null : answer.value });
  }

  function afterDelay(ms) {
    if (!ms) return Promise.resolve();
    return new Promise((resolve) => setTimeout(resolve, ms));
  }

  function afterRelease(name) {
    return new Promise((resolve) => {
      if (!held.has(name)) held.set(name, []);
      held.get(name).push(resolve);
    });
  }

  function invoke(cmd, args) {
    const message = JSON.parse(JSON.stringify(Object.assign({}, args, { cmd: String(cmd) })));
    const name = message.cmd;
    delete message.cmd;
    calls.push({ cmd: name, args: message, at: performance.now() });
    const answer = nextAnswer(name);
    const text = replyText(answer);
    return (answer.hold ? afterRelease(name) : afterDelay(answer.delayMs)).then(() => {
      answered += 1;
      const reply = JSON.parse(text);
      if (reply.ok === true) return reply.value;
      return Promise.reject(reply.error);
    });
  }

  function listen(event, handler) {
    let entries = listeners.get(event);
    if (!entries) {
      entries = new Set();
      listeners.set(event, entries);
    }
    const entry = (message) => handler(message);
    entries.add(entry);
    return Promise.resolve(() => entries.delete(entry));
  }

  function open(url) {
    opened.push(String(url));
    const answer = answers["shell.open"];
    if (answer && answer.error) return Promise.reject(String(answer.error));
    return Promise.resolve(null);
  }

  window.__stub = {
    calls,
    opened,
    commands: () => calls.map((call) => call.cmd),
    listenerCount: (event) => (listeners.get(event) ? listeners.get(event).size : 0),
    heldCount: (name) => (held.get(name) || []).length,
    // Commands still waiting for an answer that is not held.
    unanswered: () => calls.length - answered - [...held.values()].reduce((sum, list) => sum + list.length, 0),
    // Lets every held answer of `name` go; returns how many there were.
    release: (name) => {
      const waiting = held.get(name) || [];
      held.delete(name);
      waiting.forEach((resolve) => resolve());
      return waiting.length;
    },
    setAnswer: (name, answer) => {
      answers[name] = JSON.parse(JSON.stringify(answer));
    },
    emit: (event, payload) => {
      const copy = JSON.parse(JSON.stringify(payload));
      Array.from(listeners.get(event) || []).forEach((entry) => entry({ event, payload: copy }));
    },
  };

  Object.defineProperty(window, "__TOVIMERA__", {
    value: Object.freeze({
      core: Object.freeze({ invoke }),
      invoke,
      event: Object.freeze({ listen }),
      shell: Object.freeze({ open }),
    }),
    enumerable: false,
    writable: false,
    configurable: false,
  });
}
