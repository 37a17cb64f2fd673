// Makes web/screenshot.png, the README's picture of the page: the examples converted and the
// sample text cleaned, in headless Chromium.
//   node web/screenshot.mjs    (after cmake --build --preset web)
import {join} from "node:path";
import {pathToFileURL} from "node:url";

import {launch} from "../tests/web/browser.mjs";
import {pageDir, root} from "../tests/web/cases.mjs";

const browser = await launch();
try {
  const page = await browser.context.newPage();
  await page.setViewportSize({width: 820, height: 900});
  await page.emulateMedia({colorScheme: "light"});
  await page.goto(pathToFileURL(join(pageDir, "index.html")).href);
  await page.waitForSelector("body[data-ready=true]");
  await page.setInputFiles("#database-files", ["SAMPLE.HDR", "SAMPLE.DTA"].map((name) => join(root, "examples", name)));
  await page.waitForSelector("#databases[data-state=listed]");
  await page.selectOption("#format", "csv");
  await page.check("#bom");
  await page.click("#convert");
  await page.waitForSelector("#databases[data-state=converted]");
  await page.screenshot({path: join(root, "web/screenshot.png"), clip: {x: 0, y: 0, width: 820, height: 1240}, fullPage: true});
} finally {
  await browser.close();
}
