// The page's worker: the WebAssembly runs here, off the page's main thread, so that the page
// answers while a large database converts. It is started from a Blob URL made of this text, the
// core module, the calls of api.js and fflate (for the .zip), all inlined in the page. Files the
// user gave arrive as File objects and are read a window at a time, when the logic asks.
"use strict";

let dostools = null;
let currentCall = 0;
let lastProgress = 0;

function readBlob(blob, offset, count) {
  return new Uint8Array(new FileReaderSync().readAsArrayBuffer(blob.slice(offset, offset + count)));
}

function reportProgress(name, done, total) {
  const now = Date.now();
  if (done < total && now - lastProgress < 100) return;
  lastProgress = now;
  self.postMessage({id: currentCall, progress: {name, done, total}});
}

function start(wasm) {
  return createDostoolsCore({wasmBinary: wasm, onProgress: reportProgress})
      .then((core) => {
        dostools = dostoolsOver(core, readBlob);
      });
}

// A zip of the outputs, stored with a fixed date so that the same outputs give the same bytes.
function zipOf(outputs) {
  const entries = {};
  for (const output of outputs) entries[output.name] = [output.bytes, {level: 6}];
  return fflate.zipSync(entries, {mtime: new Date(1980, 0, 1)});
}

const calls = {
  formats: () => dostools.formats(),
  codePages: () => dostools.codePages(),
  codePageText: (message) => dostools.codePageText(message.number),
  info: (message) => dostools.info(message.files, message.options),
  convert: (message) => dostools.convert(message.files, message.options),
  clean: (message) => dostools.clean(message.files, message.options),
  zip: (message) => zipOf(message.outputs),
};

let started = null;
self.onmessage = (event) => {
  const message = event.data;
  if (message.call === "start") {
    started = start(message.wasm);
    started.then(() => self.postMessage({id: message.id, result: true}),
                 (error) => self.postMessage({id: message.id, error: String(error)}));
    return;
  }
  started.then(() => {
    currentCall = message.id;
    lastProgress = 0;
    let result;
    try {
      result = calls[message.call](message);
    } catch (error) {
      const tooLarge = error instanceof RangeError;
      self.postMessage({id: message.id, error: tooLarge ? "out of memory" : String(error)});
      return;
    }
    const transfer = [];
    if (result && result.outputs) for (const output of result.outputs) transfer.push(output.bytes.buffer);
    if (result instanceof Uint8Array) transfer.push(result.buffer);
    self.postMessage({id: message.id, result}, transfer);
  });
};
