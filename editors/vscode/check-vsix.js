// Checks an extension package built by `vsce package`: the compiled client, the bundled language
// client library and the manifest that VS Code reads (language id, *.spec association, activation,
// the server path setting). Reads the .vsix (a zip file) with Node.js alone.
// Usage: node check-vsix.js PACKAGE.vsix BUILT_CLIENT.js
'use strict';
const fs = require('fs');
const zlib = require('zlib');

function fail(message) {
  console.error(`vscode: ${message}`);
  process.exit(1);
}

// Name -> contents of every file in the zip, from its central directory.
function readZip(path) {
  const zip = fs.readFileSync(path);
  const eocd = zip.lastIndexOf(Buffer.from([0x50, 0x4b, 0x05, 0x06]));
  if (eocd < 0) fail(`${path} is not a zip file`);
  const count = zip.readUInt16LE(eocd + 10);
  let at = zip.readUInt32LE(eocd + 16);
  const files = new Map();
  for (let i = 0; i < count; i++) {
    if (zip.readUInt32LE(at) !== 0x02014b50) fail(`${path}: broken central directory`);
    const method = zip.readUInt16LE(at + 10);
    const size = zip.readUInt32LE(at + 20);
    const nameLength = zip.readUInt16LE(at + 28);
    const extraLength = zip.readUInt16LE(at + 30);
    const commentLength = zip.readUInt16LE(at + 32);
    const local = zip.readUInt32LE(at + 42);
    const name = zip.toString('utf8', at + 46, at + 46 + nameLength);
    const dataStart = local + 30 + zip.readUInt16LE(local + 26) + zip.readUInt16LE(local + 28);
    const data = zip.subarray(dataStart, dataStart + size);
    if (method === 0) files.set(name, data);
    else if (method === 8) files.set(name, zlib.inflateRawSync(data));
    else fail(`${path}: ${name} uses compression method ${method}`);
    at += 46 + nameLength + extraLength + commentLength;
  }
  return files;
}

const [vsix, builtClient] = process.argv.slice(2);
if (!vsix || !builtClient) fail('usage: node check-vsix.js PACKAGE.vsix BUILT_CLIENT.js');
const files = readZip(vsix);

for (const name of ['extension.vsixmanifest', 'extension/package.json', 'extension/out/extension.js',
  'extension/node_modules/vscode-languageclient/package.json']) {
  if (!files.has(name)) fail(`${vsix} lacks ${name}`);
}
for (const name of files.keys()) {
  if (name.startsWith('extension/src/') || name.endsWith('.map') || name === 'extension/tsconfig.json') {
    fail(`${vsix} holds ${name}, which .vscodeignore leaves out`);
  }
}
if (!files.get('extension/out/extension.js').equals(fs.readFileSync(builtClient))) {
  fail(`extension/out/extension.js in ${vsix} is not the compiled client ${builtClient}`);
}

const manifest = JSON.parse(files.get('extension/package.json').toString('utf8'));
const expectEqual = (what, actual, expected) => {
  if (JSON.stringify(actual) !== JSON.stringify(expected)) {
    fail(`${what}: expected ${JSON.stringify(expected)}, got ${JSON.stringify(actual)}`);
  }
};
expectEqual('entry point', manifest.main, './out/extension.js');
expectEqual('activation', manifest.activationEvents, ['onLanguage:spec']);
const languages = (manifest.contributes && manifest.contributes.languages) || [];
expectEqual('languages', languages.map((l) => [l.id, l.extensions]), [['spec', ['.spec']]]);
const setting = ((manifest.contributes && manifest.contributes.configuration) || {}).properties || {};
expectEqual('server path setting', setting['quillet.serverPath'] && [setting['quillet.serverPath'].type,
  setting['quillet.serverPath'].default], ['string', 'quillet-server']);

const vsixManifest = files.get('extension.vsixmanifest').toString('utf8');
const identity = `<Identity Language="en-US" Id="quillet" Version="${manifest.version}" Publisher="quillet"`;
if (!vsixManifest.includes(identity)) fail(`extension.vsixmanifest lacks ${identity}`);

console.log(`vscode: ${vsix} holds the client, its manifest and ${files.size} files in all`);
