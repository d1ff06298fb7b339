// node run_page.js [--screenshot=<png>] <folder> <page.html> <command> [arguments...]
// node run_page.js [--screenshot=<png>] <folder> <page.html> --query=<name=value&...>
// Serves <folder> on a loopback port, opens the page in headless chromium
// with the command (or the given query) in its address, and prints what the
// page reported; the exit code is the command's. With --screenshot the page
// is opened once more afterwards and pictured. Fails after two minutes
// without an answer.
'use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');
const { spawn } = require('child_process');

const options = process.argv.slice(2);
const shotOption = options.find((o) => o.startsWith('--screenshot='));
const shot = shotOption ? shotOption.slice('--screenshot='.length) : null;
const [folder, page, ...words] = options.filter((o) => o !== shotOption);
const query = words.length === 1 && words[0].startsWith('--query=') ? words[0].slice('--query='.length) : null;
// In a query, name=@file stands for the file's text.
const command = query === null ? words.join('|') : query.split('&').map((pair) => {
  const at = pair.indexOf('=@');
  return at < 0 ? pair : `${pair.slice(0, at)}=${encodeURIComponent(fs.readFileSync(pair.slice(at + 2), 'utf8'))}`;
}).join('&');
if (!folder || !page || !command) {
  console.error('usage: node run_page.js [--screenshot=<png>] <folder> <page.html> <command> [arguments...] | --query=<query>');
  process.exit(2);
}
const TYPES = {
  '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.png': 'image/png',
  '.data': 'application/octet-stream',
};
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
      if (shot) picture(answer.code);
      else finish(answer.code);
    });
    return;
  }
  // Only files inside the folder, by plain names (the art's set folders too).
  const name = decodeURIComponent(url.pathname).replace(/^\/+/, '');
  const file = path.join(folder, name);
  if (!/^([\w-]+\/)*[\w.-]+$/.test(name) || name.split('/').includes('..') || !fs.existsSync(file)) {
    res.writeHead(404);
    res.end();
    return;
  }
  res.writeHead(200, { 'Content-Type': TYPES[path.extname(name)] || 'application/octet-stream' });
  fs.createReadStream(file).pipe(res);
});

function chromium(extra, address) {
  const profile = fs.mkdtempSync(path.join(require('os').tmpdir(), 'kelvari_page_'));
  const child = spawn(process.env.KELVARI_CHROMIUM || 'chromium',
    ['--headless', '--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--no-first-run',
      '--enable-logging=stderr', '--v=0', `--user-data-dir=${profile}`, ...extra, address],
    { stdio: ['ignore', 'ignore', 'pipe'] });
  process.on('exit', () => {
    try {
      fs.rmSync(profile, { recursive: true, force: true });
    } catch (e) {
      // chromium may still be writing its profile as it dies; the folder is temporary
    }
  });
  return child;
}

function pageAddress(report) {
  const base = `http://127.0.0.1:${server.address().port}/${page}?`;
  const rest = query === null ? `run=${encodeURIComponent(command)}` : command;
  return base + (report ? 'report=1&' : '') + rest;
}

// The page once more, pictured once its work is done (virtual time waits for it).
function picture(code) {
  browser.removeAllListeners('exit');
  browser.kill('SIGKILL');
  browser = chromium(['--window-size=840,640', '--virtual-time-budget=20000', `--screenshot=${shot}`],
    pageAddress(false));
  browser.on('exit', () => {
    browser = null;
    if (!fs.existsSync(shot)) {
      console.error(`no picture of the page was written to ${shot}`);
      finish(1);
    }
    finish(code);
  });
}

function finish(code) {
  if (browser) browser.kill('SIGKILL');
  server.close();
  process.exit(code);
}

server.listen(0, '127.0.0.1', () => {
  browser = chromium([], pageAddress(true));
  // The page's console lines, for a page that never answers.
  let log = '';
  browser.stderr.on('data', (chunk) => {
    for (const line of String(chunk).split('\n')) if (line.includes('CONSOLE')) log += line + '\n';
  });
  browser.on('exit', (code) => {
    console.error(`chromium ended (${code}) before the page answered:\n${log}`);
    finish(1);
  });
  setTimeout(() => {
    console.error(`no answer from the page in two minutes:\n${log}`);
    finish(1);
  }, Number(process.env.KELVARI_PAGE_TIMEOUT_MS || 120000));
});
