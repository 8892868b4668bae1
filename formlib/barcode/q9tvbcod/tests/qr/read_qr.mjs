// Reads the QR Code symbols of a PNG with zxing-wasm (which reads model 1);
// prints one text a line. The package is looked up from the folder in
// ZUN_NODE_MODULES (the folder that holds node_modules).
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { pathToFileURL } from "node:url";

const require = createRequire((process.env.ZUN_NODE_MODULES || process.cwd()) + "/");
const { readBarcodes, prepareZXingModule } = await import(pathToFileURL(require.resolve("zxing-wasm/reader")).href);
const wasm = readFileSync(require.resolve("zxing-wasm/reader/zxing_reader.wasm"));
prepareZXingModule({
  overrides: { wasmBinary: wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.byteLength) },
  fireImmediately: true,
});
const results = await readBarcodes(new Blob([readFileSync(process.argv[2])]), { formats: ["QRCode"], tryHarder: true });
for (const r of results) console.log(r.text);
