// Runs the real vantorel program for browser tests, the way a user starts it:
// from a private program folder (a copy of the built program, its resources
// and the two pages beside it) with a private home folder. A static ffmpeg
// wrapper keeps the ffmpeg menu away, a fake xdg-open keeps the real browser
// closed (it notes what the program asked it to open), and "vantorel.json"
// names a free port. Also launches Chromium with a fresh profile.

import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

// The built program: VANTOREL_BINARY, or build/vantorel of this work tree.
export const BINARY =
    process.env.VANTOREL_BINARY || fileURLToPath(new URL('../../build/vantorel', import.meta.url));
export const CHROMIUM = process.env.VANTOREL_CHROMIUM || '/usr/bin/chromium';

// The last line of the live options, shown whenever the console waits.
export const OPTIONS_PROMPT = '               or just press Enter to update\n:';

// A TCP port on loopback that is free right now.
export function freePort() {
    return new Promise((resolve, reject) => {
        const srv = net.createServer();
        srv.once('error', reject);
        srv.listen(0, '127.0.0.1', () => {
            const { port } = srv.address();
            srv.close(() => resolve(port));
        });
    });
}

function writeScript(file, body) {
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.writeFileSync(file, `#!/bin/sh\n${body}\n`, { mode: 0o755 });
}

// Copies the built program into `dir` as it ships, without what a run of the
// build tree may have left in its site folder.
function copyProgram(dir) {
    const from = path.dirname(BINARY);
    fs.mkdirSync(dir, { recursive: true });
    fs.copyFileSync(BINARY, path.join(dir, 'vantorel'));
    fs.chmodSync(path.join(dir, 'vantorel'), 0o755);
    fs.cpSync(path.join(from, 'resources'), path.join(dir, 'resources'), { recursive: true });
    fs.rmSync(path.join(dir, 'resources', 'build', 'archive'), { recursive: true, force: true });
    fs.rmSync(path.join(dir, 'resources', 'build', 'index.html'), { force: true });
    for (const page of ['[View].html', '[Readme].html']) {
        if (fs.existsSync(path.join(from, page))) fs.copyFileSync(path.join(from, page), path.join(dir, page));
    }
}

function delay(ms) {
    return new Promise((resolve) => setTimeout(resolve, ms));
}

// One running program. Create with `Program.start()`, end with `stop()`.
export class Program {
    constructor(root, port) {
        this.root = root;
        this.port = port;
        this.programDir = path.join(root, 'program');
        this.home = path.join(root, 'home');
        this.worksDir = path.join(this.home, 'vantorelWorks');
        this.archivesDir = path.join(this.worksDir, 'Archives');
        this.releasesDir = path.join(this.worksDir, 'Releases');
        this.buildDir = path.join(this.programDir, 'resources', 'build');
        this.siteDir = path.join(this.buildDir, 'archive');
        this.openedLog = path.join(root, 'opened.txt');
        this.output = '';
        this.exitCode = null;
        this.exited = null;
        this.child = null;
        this.waiters = new Set();
    }

    // Prepares a program folder and starts the program in it. With no archive
    // yet, it answers the first-archive prompt with `archiveName`, so that the
    // tutorial archive is copied, and waits for the live options. With
    // `archiveFrom`, that folder is copied in as the only archive first, and
    // Enter on the archive menu builds it.
    static async start({ archiveName = 'Tutorial', archiveFrom = null, buildTimeout = 240000 } = {}) {
        const root = fs.mkdtempSync(path.join(os.tmpdir(), 'vantorel-browser-'));
        let program;
        try {
            program = new Program(root, await freePort());
            copyProgram(program.programDir);
            writeScript(path.join(program.programDir, 'resources', 'ffmpeg', 'ffmpeg'), 'exec ffmpeg "$@"');
            writeScript(path.join(root, 'bin', 'xdg-open'), `printf '%s\\n' "$1" >> '${program.openedLog}'\nexit 0`);
            fs.mkdirSync(program.archivesDir, { recursive: true });
            if (archiveFrom) fs.cpSync(archiveFrom, path.join(program.archivesDir, archiveName), { recursive: true });
            fs.writeFileSync(
                path.join(program.programDir, 'vantorel.json'),
                JSON.stringify({ WorksPath: program.worksDir, ServicePort: String(program.port) }, null, '\t'),
            );
            program.spawn();
            await program.waitFor(archiveFrom ? 'n : create a new archive' : 'first archive', { timeout: 30000 });
            const mark = program.output.length;
            program.send(archiveFrom ? '\n' : `${archiveName}\n`);
            await program.waitFor(OPTIONS_PROMPT, { from: mark, timeout: buildTimeout });
            program.archiveDir = path.join(program.archivesDir, archiveName);
            return program;
        } catch (err) {
            if (program) await program.stop();
            else fs.rmSync(root, { recursive: true, force: true });
            throw err;
        }
    }

    spawn() {
        const env = {
            ...process.env,
            HOME: this.home,
            PATH: `${path.join(this.root, 'bin')}:${process.env.PATH || '/usr/bin:/bin'}`,
        };
        this.child = spawn(path.join(this.programDir, 'vantorel'), [], {
            cwd: this.root,
            env,
            stdio: ['pipe', 'pipe', 'pipe'],
        });
        const take = (chunk) => {
            this.output += chunk.toString('utf8');
            for (const w of [...this.waiters]) w();
        };
        this.child.stdout.on('data', take);
        this.child.stderr.on('data', take);
        this.child.stdin.on('error', () => {});
        this.exited = new Promise((resolve) => {
            this.child.on('exit', (code, signal) => {
                this.exitCode = code ?? signal;
                for (const w of [...this.waiters]) w();
                resolve(this.exitCode);
            });
        });
    }

    // Types `text` on the program's console.
    send(text) {
        this.child.stdin.write(text);
    }

    // Waits until the output after offset `from` holds `text`; returns the
    // offset just past it. Fails with the transcript on timeout or exit.
    waitFor(text, { from = 0, timeout = 60000 } = {}) {
        return new Promise((resolve, reject) => {
            let timer;
            const check = () => {
                const at = this.output.indexOf(text, from);
                if (at >= 0) {
                    done();
                    resolve(at + text.length);
                } else if (this.exitCode !== null) {
                    done();
                    reject(new Error(`vantorel ended (${this.exitCode}) before ${JSON.stringify(text)}:\n${this.output.slice(-3000)}`));
                }
            };
            const done = () => {
                clearTimeout(timer);
                this.waiters.delete(check);
            };
            timer = setTimeout(() => {
                done();
                reject(new Error(`no ${JSON.stringify(text)} from vantorel within ${timeout} ms:\n${this.output.slice(-3000)}`));
            }, timeout);
            this.waiters.add(check);
            check();
        });
    }

    // Kills the program, as a user does who closes its console window.
    async kill() {
        this.child.kill('SIGKILL');
        await this.exited;
    }

    // Starts the killed program again on the same archive, as a user opening
    // vantorel anew: Enter on the archive menu builds the working archive,
    // then the live options wait.
    async startAgain() {
        this.output = '';
        this.exitCode = null;
        this.spawn();
        await this.waitFor('n : create a new archive', { timeout: 30000 });
        const mark = this.output.length;
        this.send('\n');
        await this.waitFor(OPTIONS_PROMPT, { from: mark, timeout: 240000 });
    }

    async restart() {
        await this.kill();
        await this.startAgain();
    }

    // Presses Enter on the live options and waits for the rebuild to end.
    async update() {
        const mark = this.output.length;
        this.send('\n');
        await this.waitFor(OPTIONS_PROMPT, { from: mark, timeout: 120000 });
    }

    // The file:// address of a file below the build folder.
    url(...parts) {
        return pathToFileURL(path.join(this.buildDir, ...parts)).href;
    }

    // Lines the program handed to the system's opener.
    opened() {
        return fs.existsSync(this.openedLog) ? fs.readFileSync(this.openedLog, 'utf8').split('\n').filter(Boolean) : [];
    }

    // Ends the program (if it still runs) and removes every temporary folder.
    async stop() {
        if (this.child && this.exitCode === null) {
            this.child.kill('SIGKILL');
            await Promise.race([this.exited, delay(5000)]);
        }
        fs.rmSync(this.root, { recursive: true, force: true });
    }
}

// Launches Chromium with a fresh profile. Returns the context; `close()` on
// it ends the browser, and `cleanup()` also removes the profile.
export async function launchBrowser(options = {}) {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vantorel-chromium-'));
    try {
        const context = await chromium.launchPersistentContext(profile, {
            executablePath: CHROMIUM,
            headless: true,
            args: [
                '--no-sandbox',
                '--disable-gpu',
                '--disable-background-networking',
                '--disable-component-update',
                '--disable-sync',
                '--no-first-run',
            ],
            viewport: { width: 1280, height: 900 },
            ...options,
        });
        context.cleanup = async () => {
            await context.close().catch(() => {});
            fs.rmSync(profile, { recursive: true, force: true });
        };
        return context;
    } catch (err) {
        fs.rmSync(profile, { recursive: true, force: true });
        throw err;
    }
}

// Collects the console errors and uncaught exceptions of a page.
export function watchErrors(page) {
    const errors = [];
    page.on('console', (msg) => {
        if (msg.type() === 'error') errors.push(`console: ${msg.text()}`);
    });
    page.on('pageerror', (err) => errors.push(`exception: ${err.message}`));
    return errors;
}

// Polls `fn` until it returns a truthy value; returns it or fails.
export async function eventually(fn, { timeout = 15000, interval = 200, message = 'condition' } = {}) {
    const end = Date.now() + timeout;
    let last;
    for (;;) {
        try {
            last = await fn();
            if (last) return last;
        } catch (err) {
            last = err;
        }
        if (Date.now() > end) throw new Error(`${message} not met within ${timeout} ms (last: ${last})`);
        await delay(interval);
    }
}

export { delay };
