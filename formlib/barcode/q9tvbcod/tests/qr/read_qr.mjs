// Reads the QR Code symbol of a PNG with zxing-wasm (which reads model 1)
// and prints its text. Usage: node read_qr.mjs PNG FOLDER, where FOLDER
// holds node_modules/zxing-wasm.
//
// The symbols are drawn straight onto a blank canvas, so the reader is told
// the image is pure: its general detector reads version information for
// sizes from 45 modules, which model 1 symbols do not carry.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { pathToFileURL } from "node:url";

const require = createRequire(process.argv[3] + "/");
const { readBarcodes, prepareZXingModule } = await import(pathToFileURL(require.resolve("zxing-wasm/reader")).href);
const wasm = readFileSync(require.resolve("zxing-wasm/reader/zxing_reader.wasm"));
prepareZXingModule({
  overrides: { wasmBinary: wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.byteLength) },
  fireImmediately: true,
});
const image = new Blob([readFileSync(process.argv[2])]);
const results = await readBarcodes(image, { formats: ["QRCode"], isPure: true });
for (const r of results) console.log(r.text);
