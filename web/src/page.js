// The page: the files the user gives, the controls, and the results, with the work done in a
// worker (started from a Blob URL of its inlined source, which works from the file system).
// Nothing leaves the page: the files are read where they lie and every output is a link to
// bytes held in the page.
"use strict";
(() => {
  const $ = (id) => document.getElementById(id);
  const PREVIEW_ROWS = 5;

  // The worker and its calls, each answered once, with progress reports on the way.
  const worker = new Worker(URL.createObjectURL(
      new Blob([$("dostools-worker").textContent], {type: "text/javascript"})));
  const pending = new Map();
  let nextCall = 1;
  worker.onmessage = (event) => {
    const message = event.data;
    const call = pending.get(message.id);
    if (!call) return;
    if (message.progress) {
      if (call.onProgress) call.onProgress(message.progress);
      return;
    }
    pending.delete(message.id);
    if ("error" in message) call.reject(new Error(message.error));
    else call.resolve(message.result);
  };
  worker.onerror = (event) => {
    for (const call of pending.values()) call.reject(new Error(event.message || "the worker stopped"));
    pending.clear();
  };
  function call(name, message = {}, onProgress = null, transfer = []) {
    const id = nextCall++;
    return new Promise((resolve, reject) => {
      pending.set(id, {resolve, reject, onProgress});
      worker.postMessage({...message, id, call: name}, transfer);
    });
  }

  function wasmBytes() {
    const text = atob($("dostools-wasm").textContent.trim());
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
    return bytes;
  }

  function announce(text) {
    $("announce").textContent = text;
  }

  function element(tag, properties = {}, children = []) {
    const made = document.createElement(tag);
    for (const [key, value] of Object.entries(properties)) {
      if (key === "class") made.className = value;
      else if (key === "text") made.textContent = value;
      else made.setAttribute(key, value);
    }
    for (const child of children) made.append(child);
    return made;
  }

  function downloadLink(name, blob) {
    const size = blob.size;
    return element("a", {href: URL.createObjectURL(blob), download: name, text: name},
                   [" (" + size.toLocaleString("en") + (size === 1 ? " byte)" : " bytes)")]);
  }
  function forgetLinks(container) {
    for (const a of container.querySelectorAll("a[href^='blob:']")) URL.revokeObjectURL(a.href);
  }

  function lineItem(line) {
    const kind = / warning: /.test(line) ? "warning"
        : /^mergeloom: |^text: |^Skipped |^Cannot /.test(line) ? "failure" : "converted";
    return element("li", {class: kind, text: line});
  }

  // Files given by a picker or a drop; a dropped folder is read whole (its subfolders too).
  async function droppedFiles(dataTransfer) {
    const entries = [...dataTransfer.items].map((item) => item.webkitGetAsEntry && item.webkitGetAsEntry())
        .filter(Boolean);
    if (entries.length === 0) return [...dataTransfer.files];
    const files = [];
    async function walk(entry) {
      if (entry.isFile) {
        files.push(await new Promise((resolve, reject) => entry.file(resolve, reject)));
      } else if (entry.isDirectory) {
        const reader = entry.createReader();
        for (;;) {
          const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
          if (batch.length === 0) break;
          for (const child of batch) await walk(child);
        }
      }
    }
    for (const entry of entries) await walk(entry);
    return files;
  }

  function dropZone(zone, take) {
    zone.addEventListener("dragover", (event) => {
      event.preventDefault();
      zone.classList.add("over");
    });
    zone.addEventListener("dragleave", () => zone.classList.remove("over"));
    zone.addEventListener("drop", async (event) => {
      event.preventDefault();
      zone.classList.remove("over");
      take(await droppedFiles(event.dataTransfer));
    });
  }

  // ---- Databases ----
  const databaseFiles = new Map();  // by name
  let formats = [];

  function isDatabaseFile(name) {
    return /\.(hdr|dta)$/i.test(name);
  }

  function chosenFormat() {
    return formats.find((format) => format.id === $("format").value) || formats[0];
  }

  function showFormatOptions() {
    const format = chosenFormat();
    for (const option of document.querySelectorAll("#databases .option")) {
      const allowed = format.options.includes(option.dataset.option);
      option.hidden = !allowed;
      for (const input of option.querySelectorAll("input, select")) input.disabled = !allowed;
    }
  }

  function convertOptions() {
    const format = chosenFormat();
    const options = {format: format.id, codepage: Number($("database-codepage").value)};
    const allowed = (key) => format.options.includes(key);
    if (allowed("bom") && $("bom").checked) options.bom = true;
    if (allowed("delimiter") && $("delimiter").value !== ",") options.delimiter = $("delimiter").value;
    if (allowed("escapeFormulas") && $("escape-formulas").checked) options.escapeFormulas = true;
    if (allowed("strict") && $("strict").checked) options.strict = true;
    if (allowed("cleanEnd") && $("clean-end").checked) options.cleanEnd = true;
    return options;
  }

  function givenDatabaseFiles() {
    return [...databaseFiles.values()].map((file) => ({name: file.name, bytes: file}));
  }

  const codePageTexts = new Map();
  async function codePageText(number) {
    if (!codePageTexts.has(number)) codePageTexts.set(number, await call("codePageText", {number}));
    return codePageTexts.get(number);
  }

  // The file of a name as --info found it (exactly, else in another case).
  function fileNamed(name) {
    if (databaseFiles.has(name)) return databaseFiles.get(name);
    for (const file of databaseFiles.values()) {
      if (file.name.toUpperCase() === name.toUpperCase()) return file;
    }
    return null;
  }

  // The first records, each field's bytes as text of the code page, trailing blanks cut.
  async function previewTable(database, codepage) {
    const data = fileNamed(database.data);
    if (!data || database.record_length <= 0) return null;
    const rows = Math.min(PREVIEW_ROWS, database.backslash_stop ? database.backslash_stop - 1
                                                               : database.records);
    if (rows <= 0) return null;
    const bytes = new Uint8Array(await data.slice(0, rows * database.record_length).arrayBuffer());
    const table = await codePageText(codepage);
    const head = element("tr", {}, database.fields.map((field) =>
        element("th", {scope: "col", text: field.name})));
    const body = [];
    for (let row = 0; row < rows; ++row) {
      let at = row * database.record_length;
      const cells = database.fields.map((field) => {
        let value = "";
        for (let i = 0; i < field.length; ++i) value += table[bytes[at + i]] ?? "";
        at += field.length;
        return element("td", {text: value.replace(/ +$/, "")});
      });
      body.push(element("tr", {}, cells));
    }
    return element("div", {class: "scroll"}, [element("table", {}, [
      element("caption", {text: "The first " + rows + (rows === 1 ? " record" : " records") +
                                 ", in code page " + codepage}),
      element("thead", {}, [head]), element("tbody", {}, body)])]);
  }

  function facts(database) {
    const rows = [
      ["Data file", database.data],
      ["Fields", String(database.fields.length)],
      ["Record length", String(database.record_length)],
      ["Records", String(database.records)],
    ];
    if (database.bytes_left_over) {
      rows.push(["Bytes left over", database.bytes_left_over +
                 (database.left_over_is_end_mark ? " (the end-of-file mark, Ctrl-Z)" : "")]);
    }
    if (database.backslash_stop) {
      rows.push(["Stops at", "record " + database.backslash_stop + ", which begins with a backslash"]);
    }
    if (database.header_lf_alone) rows.push(["Header", "its lines end in LF alone"]);
    return element("dl", {class: "facts"}, rows.flatMap(([term, value]) =>
        [element("dt", {text: term}), element("dd", {text: value})]));
  }

  function fieldList(database) {
    const rows = database.fields.map((field) => element("tr", {}, [
      element("td", {text: String(field.number)}), element("td", {text: field.name}),
      element("td", {text: String(field.length)})]));
    return element("details", {}, [
      element("summary", {text: "Fields"}),
      element("div", {class: "scroll"}, [element("table", {}, [
        element("thead", {}, [element("tr", {}, ["Number", "Name", "Length"].map((text) =>
            element("th", {scope: "col", text})))]),
        element("tbody", {}, rows)])])]);
  }

  // Each database as --info finds it: its facts, its fields and its first rows.
  let listed = [];  // {names, card, lines, progress, output}
  async function showDatabases() {
    const list = $("database-list");
    forgetLinks(list);
    list.replaceChildren();
    $("database-other").replaceChildren();
    $("database-summary").textContent = "";
    forgetLinks($("database-zip"));
    $("database-zip").replaceChildren();
    listed = [];
    $("databases").dataset.state = "listing";
    const files = givenDatabaseFiles();
    $("convert").disabled = files.length === 0;
    $("database-clear").disabled = files.length === 0;
    if (files.length === 0) {
      $("databases").dataset.state = "empty";
      return;
    }
    const codepage = Number($("database-codepage").value);
    const result = await call("info", {files, options: {codepage}});
    for (const database of result.databases) {
      const names = [database.header, database.data].filter(Boolean);
      const card = element("article", {class: "database", "aria-label": database.header});
      card.append(element("h3", {text: database.header}));
      if (database.error === undefined) {
        card.append(facts(database), fieldList(database));
        const preview = await previewTable(database, codepage);
        if (preview) card.append(preview);
      }
      const progress = element("progress", {max: "1", value: "0", hidden: "",
                                            "aria-label": "Converting " + database.header});
      const lines = element("ul", {class: "lines"});
      const output = element("p", {class: "output"});
      card.append(progress, lines, output);
      list.append(card);
      listed.push({database, names, card, lines, progress, output});
    }
    for (const line of result.report) placeLine(line, true);
    $("databases").dataset.state = "listed";
  }

  // A line of the program's beside the database it names (by its header, data or output file).
  function placeLine(line, fromInfo = false) {
    const named = (name) => line.startsWith("mergeloom: " + name + ":") || line.startsWith(name + ":");
    const entry = listed.find((item) => item.names.some(named));
    if (fromInfo && entry) return;  // the card shows the failure of --info by itself
    (entry ? entry.lines : $("database-other")).append(lineItem(line));
  }

  // What happened to files given that are not taken as they are: names given twice (the one
  // given last is kept), and files that are not part of a database.
  function noteGiven(id, twice, left) {
    const notes = [];
    if (twice.length) notes.push("Given twice, the one given last is used: " + twice.join(", ") + ".");
    if (left.length) notes.push("Not a .HDR or .DTA file, left out: " + left.sort().join(", ") + ".");
    $(id).textContent = notes.join(" ");
  }

  function addDatabaseFiles(files) {
    const twice = [];
    const left = [];
    for (const file of files) {
      if (!isDatabaseFile(file.name)) left.push(file.name);
      else if (databaseFiles.has(file.name)) twice.push(file.name);
      if (isDatabaseFile(file.name)) databaseFiles.set(file.name, file);
    }
    noteGiven("database-note", twice, left);
    showDatabases().catch((error) => announce("The databases could not be read: " + error.message));
  }

  async function convert() {
    const files = givenDatabaseFiles();
    if (files.length === 0) return;
    const options = convertOptions();
    const format = chosenFormat();
    $("convert").disabled = true;
    $("databases").dataset.state = "converting";
    $("database-summary").textContent = "Converting…";
    announce("Converting " + files.length + (files.length === 1 ? " file" : " files"));
    for (const item of listed) {
      item.lines.replaceChildren();
      forgetLinks(item.output);
      item.output.replaceChildren();
      item.progress.hidden = false;
      item.progress.value = 0;
      item.names = [item.database.header, item.database.data,
        item.database.header.replace(/\.hdr$/i, "") + format.extension];
    }
    $("database-other").replaceChildren();
    forgetLinks($("database-zip"));
    $("database-zip").replaceChildren();
    try {
      const result = await call("convert", {files, options}, (progress) => {
        const item = listed.find((entry) => entry.database.data === progress.name);
        if (item) item.progress.value = progress.total ? progress.done / progress.total : 1;
      });
      for (const item of listed) item.progress.hidden = true;
      const isSummary = (line) => /^\d+ converted, \d+ failed, \d+ with warnings$/.test(line);
      const summary = result.report.find(isSummary) ?? result.report[result.report.length - 1] ?? "";
      for (const line of result.report.filter((line) => line !== summary)) placeLine(line);
      for (const output of result.outputs) {
        const item = listed.find((entry) => entry.names.includes(output.name));
        const link = downloadLink(output.name, output.blob);
        (item ? item.output : $("database-other")).append(link);
      }
      $("database-summary").textContent = summary;
      announce(summary);
      if (result.zip) $("database-zip").append("All of them: ", downloadLink("databases.zip", result.zip));
    } catch (error) {
      $("database-summary").textContent = "The conversion stopped: " + error.message;
      announce($("database-summary").textContent);
    } finally {
      for (const item of listed) item.progress.hidden = true;
      $("convert").disabled = databaseFiles.size === 0;
      $("databases").dataset.state = "converted";
    }
  }

  // ---- Text files ----
  const textFiles = new Map();

  function showTextFiles() {
    const list = $("text-list");
    forgetLinks(list);
    list.replaceChildren();
    forgetLinks($("text-zip"));
    $("text-zip").replaceChildren();
    $("text-summary").textContent = "";
    for (const file of textFiles.values()) {
      list.append(element("li", {"data-name": file.name}, [
        element("span", {class: "name", text: file.name + " "}),
        element("span", {class: "result"}),
        element("ul", {class: "lines"})]));
    }
    $("clean").disabled = textFiles.size === 0;
    $("text-clear").disabled = textFiles.size === 0;
  }

  function addTextFiles(files) {
    const twice = files.filter((file) => textFiles.has(file.name)).map((file) => file.name);
    for (const file of files) textFiles.set(file.name, file);
    noteGiven("text-note", twice, []);
    showTextFiles();
  }

  function cleanOptions() {
    const options = {letters: $("letters").value.trim()};
    if ($("unix").checked) options.unix = true;
    if ($("utf8").checked) options.utf8 = true;
    if ($("text-codepage").value !== "") options.codepage = Number($("text-codepage").value);
    if ($("force").checked) options.force = true;
    return options;
  }

  async function clean() {
    const files = [...textFiles.values()].map((file) => ({name: file.name, bytes: file}));
    if (files.length === 0) return;
    showTextFiles();
    $("clean").disabled = true;
    $("texts").dataset.state = "cleaning";
    const progress = $("text-progress");
    progress.hidden = false;
    progress.value = 0;
    $("text-summary").textContent = "Cleaning…";
    const sizes = new Map(files.map((file) => [file.name, file.bytes.size]));
    const total = [...sizes.values()].reduce((a, b) => a + b, 0);
    const before = new Map();
    let sum = 0;
    for (const [name, size] of sizes) {
      before.set(name, sum);
      sum += size;
    }
    try {
      const result = await call("clean", {files, options: cleanOptions()}, (done) => {
        progress.value = total ? (before.get(done.name) + done.done) / total : 1;
      });
      const items = new Map([...$("text-list").children].map((li) => [li.dataset.name, li]));
      for (const output of result.outputs) {
        items.get(output.name)?.querySelector(".result").append(downloadLink(output.name, output.blob));
      }
      const others = [];
      for (const line of result.report) {
        const item = [...items.entries()].find(([name]) => line.includes(" " + name + ":") ||
                                                              line.includes(" " + name + ","));
        if (item) item[1].querySelector(".lines").append(lineItem(line));
        else others.push(line);
      }
      for (const line of others) $("text-list").append(lineItem(line));
      const left = files.length - result.outputs.length;
      const summary = result.outputs.length + (result.outputs.length === 1 ? " file" : " files") +
          " cleaned" + (left ? ", " + left + " left as " + (left === 1 ? "it was" : "they were") : "");
      $("text-summary").textContent = summary;
      announce(summary);
      if (result.zip) $("text-zip").append("All of them: ", downloadLink("text-files.zip", result.zip));
    } catch (error) {
      $("text-summary").textContent = "The cleaning stopped: " + error.message;
      announce($("text-summary").textContent);
    } finally {
      progress.hidden = true;
      $("clean").disabled = textFiles.size === 0;
      $("texts").dataset.state = "cleaned";
    }
  }

  // ---- Start ----
  function fillSelect(select, values, chosen) {
    for (const [value, label] of values) {
      const option = element("option", {value: String(value), text: label});
      if (value === chosen) option.selected = true;
      select.append(option);
    }
  }

  async function start() {
    const wasm = wasmBytes();
    await call("start", {wasm}, null, [wasm.buffer]);
    formats = await call("formats");
    const pages = await call("codePages");
    fillSelect($("format"), formats.map((format) => [format.id, format.label]), "wp");
    fillSelect($("database-codepage"), pages.map((page) => [page, String(page)]), 437);
    fillSelect($("text-codepage"), pages.map((page) => [page, String(page)]), null);
    showFormatOptions();
    $("format").addEventListener("change", showFormatOptions);
    $("database-codepage").addEventListener("change", () => showDatabases());
    $("database-files").addEventListener("change", (event) => addDatabaseFiles([...event.target.files]));
    $("database-folder").addEventListener("change", (event) => addDatabaseFiles([...event.target.files]));
    $("text-files").addEventListener("change", (event) => addTextFiles([...event.target.files]));
    dropZone($("database-drop"), addDatabaseFiles);
    dropZone($("text-drop"), addTextFiles);
    // UTF-8 goes with Unix line ends, as the program takes it.
    $("utf8").addEventListener("change", () => {
      if ($("utf8").checked) $("unix").checked = true;
    });
    $("unix").addEventListener("change", () => {
      if (!$("unix").checked) $("utf8").checked = false;
    });
    $("convert").addEventListener("click", convert);
    $("clean").addEventListener("click", clean);
    $("database-clear").addEventListener("click", () => {
      databaseFiles.clear();
      $("database-note").textContent = "";
      $("database-files").value = "";
      $("database-folder").value = "";
      showDatabases();
      announce("The databases were removed");
    });
    $("text-clear").addEventListener("click", () => {
      textFiles.clear();
      $("text-note").textContent = "";
      $("text-files").value = "";
      showTextFiles();
      announce("The text files were removed");
    });
    for (const id of ["database-files", "database-folder", "text-files"]) $(id).disabled = false;
    $("loading").textContent = "Ready. Give the page databases or text files.";
    document.body.dataset.ready = "true";
  }

  start().catch((error) => {
    $("loading").textContent = "The page could not start: " + error.message;
  });
})();
