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

let wasmBinary = null;
function start(wasm) {
  wasmBinary = wasm;
  return createDostoolsCore({wasmBinary: wasm, onProgress: reportProgress})
      .then((core) => {
        dostools = dostoolsOver(core, readBlob);
      });
}

// A zip of the outputs, with a fixed date so that the same outputs give the same bytes.
function zipOf(outputs) {
  const entries = {};
  for (const output of outputs) entries[output.name] = [output.bytes, {level: 6}];
  return fflate.zipSync(entries, {mtime: new Date(1980, 0, 1)});
}

// The outputs as Blobs, which reach the page without a copy, and all of them as one zip.
function handedOver(result) {
  const zip = result.outputs.length ? new Blob([zipOf(result.outputs)], {type: "application/zip"}) : null;
  const outputs = result.outputs.map((output) => ({name: output.name, size: output.bytes.length,
    blob: new Blob([output.bytes])}));
  return {...result, outputs, zip};
}

const calls = {
  formats: () => dostools.formats(),
  codePages: () => dostools.codePages(),
  codePageText: (message) => dostools.codePageText(message.number),
  info: (message) => dostools.info(message.files, message.options),
  convert: (message) => handedOver(dostools.convert(message.files, message.options)),
  clean: (message) => handedOver(dostools.clean(message.files, message.options)),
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
      // A WebAssembly that stopped half-way is made anew for the next call.
      if (error instanceof WebAssembly.RuntimeError) started = start(wasmBinary);
      return;
    }
    self.postMessage({id: message.id, result});
  });
};
