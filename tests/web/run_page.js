// node run_page.js <folder> <page.html> <command> [arguments...]
// Serves <folder> on a loopback port, opens the page in headless chromium
// with the command in its address, and prints what the command printed; the
// exit code is the command's. Fails after two minutes without an answer.
'use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');
const { spawn } = require('child_process');

const [folder, page, ...words] = process.argv.slice(2);
const command = words.join('|');
if (!folder || !page || !command) {
  console.error('usage: node run_page.js <folder> <page.html> <command> [arguments...]');
  process.exit(2);
}
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.data': 'application/octet-stream' };
let browser = null;
const server = http.createServer((req, res) => {
  const url = new URL(req.url, 'http://127.0.0.1');
  if (req.method === 'POST' && url.pathname === '/report') {
    let body = '';
    req.on('data', (chunk) => { body += chunk; });
    req.on('end', () => {
      res.end('ok');
      const answer = JSON.parse(body);
      process.stdout.write(answer.output);
      finish(answer.code);
    });
    return;
  }
  // Only files directly in the folder, by their plain names.
  const name = path.basename(decodeURIComponent(url.pathname));
  const file = path.join(folder, name);
  if (!/^[\w.-]+$/.test(name) || !fs.existsSync(file)) {
    res.writeHead(404);
    res.end();
    return;
  }
  res.writeHead(200, { 'Content-Type': TYPES[path.extname(name)] || 'application/octet-stream' });
  fs.createReadStream(file).pipe(res);
});

function finish(code) {
  if (browser) browser.kill('SIGKILL');
  server.close();
  process.exit(code);
}

server.listen(0, '127.0.0.1', () => {
  const address = `http://127.0.0.1:${server.address().port}/${page}?report=1&run=${encodeURIComponent(command)}`;
  const profile = fs.mkdtempSync(path.join(require('os').tmpdir(), 'kelvari_page_'));
  browser = spawn(process.env.KELVARI_CHROMIUM || 'chromium',
    ['--headless', '--no-sandbox', '--use-angle=swiftshader', '--no-first-run', '--enable-logging=stderr', '--v=0',
      `--user-data-dir=${profile}`, address],
    { stdio: ['ignore', 'ignore', 'pipe'] });
  // The page's console lines, for a page that never answers.
  let log = '';
  browser.stderr.on('data', (chunk) => {
    for (const line of String(chunk).split('\n')) if (line.includes('CONSOLE')) log += line + '\n';
  });
  browser.on('exit', (code) => {
    console.error(`chromium ended (${code}) before the page answered:\n${log}`);
    finish(1);
  });
  process.on('exit', () => {
    try {
      fs.rmSync(profile, { recursive: true, force: true });
    } catch (e) {
      // chromium may still be writing its profile as it dies; the folder is temporary
    }
  });
  setTimeout(() => {
    console.error(`no answer from the page in two minutes:\n${log}`);
    finish(1);
  }, Number(process.env.KELVARI_PAGE_TIMEOUT_MS || 120000));
});
