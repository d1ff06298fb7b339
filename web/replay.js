// The replay page: plays the battle of two saved boards with the game's own
// rules (the page build of the tools), then shows the result, the timeline of
// casts and knockouts and a strip of both teams drawn with the art set.
'use strict';

const replay = (() => {
  const query = new URLSearchParams(location.search);
  const boards = [query.get('a'), query.get('b')];
  const seed = query.get('seed');
  const output = [];

  function parseBoard(text) {
    try {
      const board = JSON.parse(text);
      return board && typeof board === 'object' && Array.isArray(board.team) ? board : null;
    } catch (e) {
      return null;
    }
  }
  const parsed = boards.map((text) => (text ? parseBoard(text) : null));

  function args() {
    if (!parsed[0] || !parsed[1]) return ['version'];
    const list = ['battle', '/replay/a.json', '/replay/b.json', '--trace'];
    if (seed !== null && /^-?\d+$/.test(seed)) list.push('--seed', seed);
    return list;
  }

  // Reads the battle command's output: "tick N: cast team T slot S ...",
  // "tick N: knockout team T slot S (id)" and the closing "winner:" lines.
  function read(lines) {
    const events = [];
    const knocked = new Set();
    let winner = null;
    let ticks = null;
    for (const line of lines) {
      let m = /^tick (\d+): knockout team (\d) slot (\d+)/.exec(line);
      if (m) {
        knocked.add(`${m[2]}:${m[3]}`);
        events.push(line);
        continue;
      }
      if (/^tick \d+: cast /.test(line)) events.push(line);
      m = /^winner: team (\d)/.exec(line);
      if (m) winner = Number(m[1]);
      m = /^ticks: (\d+) \(([\d.]+) s\)/.exec(line);
      if (m) ticks = { count: Number(m[1]), seconds: m[2] };
    }
    return { events, knocked, winner, ticks };
  }

  function loadImage(candidates) {
    return new Promise((resolve) => {
      const next = () => {
        if (!candidates.length) return resolve(null);
        const image = new Image();
        image.onload = () => resolve(image);
        image.onerror = next;
        image.src = candidates.shift();
      };
      next();
    });
  }

  function spriteFor(board, creature) {
    const id = String(creature.species_id || '').replace(/[^a-z0-9_]/g, '');
    const shiny = creature.is_shiny ? '_shiny' : '';
    const sets = [board.set_id, 'common', 'starter', 'harune', 'glitch'].filter(Boolean);
    return loadImage(sets.map((set) => `art/${String(set).replace(/[^a-z0-9_]/g, '')}/${id}${shiny}.png`));
  }

  // WebGL2: one textured quad per creature, dimmed once knocked out.
  function drawStrip(canvas, slots) {
    const gl = canvas.getContext('webgl2');
    if (!gl) return false;
    const vs = `#version 300 es
      in vec2 corner; uniform vec4 place; out vec2 uv;
      void main() { uv = corner; vec2 p = place.xy + corner * place.zw;
        gl_Position = vec4(p.x * 2.0 - 1.0, 1.0 - p.y * 2.0, 0.0, 1.0); }`;
    const fs = `#version 300 es
      precision mediump float; in vec2 uv; uniform sampler2D art; uniform float light; uniform bool mirror;
      out vec4 colour;
      void main() { vec4 c = texture(art, vec2(mirror ? 1.0 - uv.x : uv.x, uv.y));
        float grey = dot(c.rgb, vec3(0.3, 0.59, 0.11));
        colour = vec4(mix(vec3(grey * 0.5), c.rgb, light), c.a * (0.45 + 0.55 * light)); }`;
    const program = gl.createProgram();
    for (const [kind, text] of [[gl.VERTEX_SHADER, vs], [gl.FRAGMENT_SHADER, fs]]) {
      const shader = gl.createShader(kind);
      gl.shaderSource(shader, text);
      gl.compileShader(shader);
      gl.attachShader(program, shader);
    }
    gl.linkProgram(program);
    gl.useProgram(program);
    const buffer = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([0, 0, 1, 0, 0, 1, 1, 1]), gl.STATIC_DRAW);
    const corner = gl.getAttribLocation(program, 'corner');
    gl.enableVertexAttribArray(corner);
    gl.vertexAttribPointer(corner, 2, gl.FLOAT, false, 0, 0);
    gl.clearColor(0.14, 0.11, 0.19, 1);
    gl.clear(gl.COLOR_BUFFER_BIT);
    gl.enable(gl.BLEND);
    gl.blendFunc(gl.SRC_ALPHA, gl.ONE_MINUS_SRC_ALPHA);
    const size = 96 / canvas.width;
    const height = 96 / canvas.height;
    for (const slot of slots) {
      if (!slot.image) continue;
      const texture = gl.createTexture();
      gl.bindTexture(gl.TEXTURE_2D, texture);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, slot.image);
      // Left team faces right, right team faces left; front creatures stand nearest the middle.
      const x = slot.team === 0 ? 0.47 - (slot.index + 1) * 0.075 : 0.53 + slot.index * 0.075;
      const y = 0.06 + (slot.index % 2) * 0.3;
      gl.uniform4f(gl.getUniformLocation(program, 'place'), x - size / 2 + 0.0375, y, size, height);
      gl.uniform1f(gl.getUniformLocation(program, 'light'), slot.out ? 0.0 : 1.0);
      gl.uniform1i(gl.getUniformLocation(program, 'mirror'), slot.team === 1 ? 1 : 0);
      gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
    }
    return true;
  }

  async function show(code) {
    const result = document.getElementById('result');
    if (!parsed[0] || !parsed[1]) {
      result.textContent = boards[0] || boards[1] ? 'A board could not be read.' : 'Drop two boards to play their battle.';
      report(code, [`page: ${result.textContent}`]);
      return;
    }
    const battle = read(output);
    if (code !== 0 || battle.winner === null && !battle.ticks) {
      result.textContent = 'The battle could not be played: ' + output.slice(-1).join('');
    } else {
      const side = battle.winner === 0 ? 'Left team wins' : battle.winner === 1 ? 'Right team wins' : 'No winner';
      result.textContent = `${side} after ${battle.ticks.seconds} s (${battle.ticks.count} ticks)`;
      result.className = battle.winner === null ? '' : `won${battle.winner}`;
    }
    document.getElementById('timeline').textContent = battle.events.join('\n');
    const slots = [];
    for (const team of [0, 1]) {
      const board = parsed[team];
      const names = [];
      board.team.forEach((creature, index) => {
        if (!creature || !creature.species_id) return;
        names.push(`${creature.species_id} ${creature.level || 1}`);
        slots.push({ team, index, board, creature, out: battle.knocked.has(`${team}:${index}`) });
      });
      document.getElementById(`team${team}`).textContent = names.join(', ');
    }
    await Promise.all(slots.map(async (slot) => { slot.image = await spriteFor(slot.board, slot.creature); }));
    const drawn = drawStrip(document.getElementById('strip'), slots);
    const shown = slots.filter((slot) => slot.image).length;
    report(code, [`page: ${result.textContent}`, drawn ? `page: the strip shows ${shown} creatures` : 'page: no WebGL2']);
  }

  // What the tests read back: the battle's output and what the page made of it.
  function report(code, notes = []) {
    if (query.get('report') !== '1') return;
    fetch('/report', { method: 'POST', body: JSON.stringify({ code, output: [...output, ...notes].join('\n') + '\n' }) });
  }

  // Boards dropped on the page open it again with them in the address.
  function wireDrop() {
    const drop = document.getElementById('drop');
    let dropped = [];
    drop.addEventListener('dragover', (e) => e.preventDefault());
    drop.addEventListener('drop', async (e) => {
      e.preventDefault();
      dropped = await Promise.all([...e.dataTransfer.files].slice(0, 2).map((f) => f.text()));
      drop.firstChild.textContent = `${dropped.length} board(s) dropped; seed `;
    });
    document.getElementById('play').addEventListener('click', () => {
      const next = new URLSearchParams();
      next.set('a', dropped[0] || boards[0] || '');
      next.set('b', dropped[1] || boards[1] || '');
      const typed = document.getElementById('seed').value.trim();
      if (typed) next.set('seed', typed);
      location.search = next.toString();
    });
  }

  return { args, parsed, output, show, wireDrop };
})();

var Module = {
  arguments: replay.args(),
  print: (text) => replay.output.push(text),
  printErr: (text) => console.error(text),
  preRun: [() => {
    ENV.KELVARI_CONTENT_DIR = '/content';
    FS.mkdir('/replay');
    if (replay.parsed[0]) FS.writeFile('/replay/a.json', JSON.stringify(replay.parsed[0]));
    if (replay.parsed[1]) FS.writeFile('/replay/b.json', JSON.stringify(replay.parsed[1]));
  }],
  onExit: (code) => replay.show(code),
  onAbort: () => replay.show(134),
};
replay.wireDrop();
