// The page text editor and the token that guards /editor: pages the running
// program built carry its token and can load and save; a page from an older
// run is refused and asks for a reload; pages from anywhere else (another
// local port, a sandboxed frame) can neither write nor read a page text.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Program, eventually, freePort, launchBrowser, watchErrors } from './program.mjs';

const TOKEN = /^[0-9a-f]{32,}$/i;

// The token written into a page file of the build.
function tokenInFile(file) {
    const m = /data-token="([^"]*)"/.exec(fs.readFileSync(file, 'utf8'));
    return m ? m[1] : '';
}

describe('editor token', () => {
    let program;
    let browser;

    before(async () => {
        program = await Program.start();
        browser = await launchBrowser();
    });

    after(async () => {
        if (browser) await browser.cleanup();
        if (program) await program.stop();
    });

    // The JSON bodies the page sends to the service's /editor.
    function editorBodies(page) {
        const bodies = [];
        const url = `http://127.0.0.1:${program.port}/editor`;
        page.on('request', (r) => {
            if (r.url() === url) bodies.push(JSON.parse(r.postData()));
        });
        return bodies;
    }

    test('a page opened from disk loads and saves its text with the token of the running program', async () => {
        const textFile = path.join(program.archiveDir, '01 # Start here', '02 # Names and order', '[text].html');
        const page = await browser.newPage();
        const errors = watchErrors(page);
        const bodies = editorBodies(page);
        await page.goto(program.url('archive', 'start_here', 'names_and_order', 'index.html'));
        const openBtn = page.locator('[data-editor-open]');
        await openBtn.waitFor({ state: 'visible', timeout: 10000 });
        await page.locator('[data-text-body]').getByRole('heading').first().waitFor();

        const token = await page.locator('#vantorel-service').getAttribute('data-token');
        assert.match(token, TOKEN);
        // Every page of this run carries the same token.
        assert.equal(tokenInFile(path.join(program.buildDir, 'index.html')), token);

        await openBtn.click();
        await page.locator('[data-editor-mode]').click();
        await page.locator('[data-editor-source]').fill('<p>Saved with the token.</p>');
        await page.locator('[data-editor-save]').click();
        await page.locator('[data-editor-note]').getByText(/Saved at/).waitFor();
        assert.equal(fs.readFileSync(textFile, 'utf8'), '<p>Saved with the token.</p>');

        // Both the load and the save carried the page's token.
        assert.deepEqual(bodies, [
            { file: textFile, text: '[LoadFile]', token },
            { file: textFile, text: '<p>Saved with the token.</p>', token },
        ]);
        assert.deepEqual(errors, []);
        await page.close();
    });

    test('pages of an earlier run are refused and ask for a reload; reloaded, they save', async () => {
        const textFile = path.join(program.archiveDir, '01 # Start here', '05 # Live preview and release', '[text].html');
        const indexFile = path.join(program.siteDir, 'start_here', 'live_preview_and_release', 'index.html');
        const original = fs.readFileSync(textFile, 'utf8');
        const page = await browser.newPage();
        const errors = watchErrors(page);
        const bodies = editorBodies(page);
        page.on('dialog', (d) => d.accept());
        await page.goto(program.url('archive', 'start_here', 'live_preview_and_release', 'index.html'));
        const openBtn = page.locator('[data-editor-open]');
        await openBtn.waitFor({ state: 'visible', timeout: 10000 });
        const before = await page.locator('#vantorel-service').getAttribute('data-token');
        assert.match(before, TOKEN);

        await openBtn.click();
        const area = page.locator('[data-editor-area]');
        await area.waitFor({ state: 'visible' });
        await area.click();
        await page.keyboard.press('Control+a');
        await page.keyboard.type('Typed before the restart.');

        // vantorel stops; a second page is opened from disk meanwhile, as
        // its file still was. Then vantorel starts again and rebuilds.
        await program.kill();
        const early = await browser.newPage();
        const earlyErrors = watchErrors(early);
        await early.goto(program.url('archive', 'start_here', 'your_archive', 'index.html'));
        const earlyNote = early.locator('[data-editor-note]');
        await earlyNote.getByText('Start vantorel to see and edit the text of this page.').waitFor({ timeout: 10000 });
        await program.startAgain();
        const after = tokenInFile(indexFile);
        assert.match(after, TOKEN);
        assert.notEqual(after, before, 'a new start makes a new token');

        // The page opened before the start asks again, is refused, and says
        // what to do instead of offering the editor.
        await earlyNote.getByText('This page is out of date: reload the page to edit its text.').waitFor({ timeout: 15000 });
        assert.ok(await early.locator('[data-editor-open]').isHidden());
        assert.deepEqual(earlyErrors.filter((e) => !/ERR_CONNECTION_REFUSED|status of 403 \(Forbidden\)/.test(e)), []);
        await early.close();

        // The old page's save is refused; the page says what to do.
        await page.locator('[data-editor-save]').click();
        const status = page.locator('[data-editor-status]');
        await status.getByText(/reload the page/i).waitFor({ timeout: 10000 });
        assert.ok(await status.isVisible());
        assert.match(await status.textContent(), /^Not saved: this page is out of date\. Reload the page and save again/);
        assert.equal(fs.readFileSync(textFile, 'utf8'), original);
        assert.equal(bodies.at(-1).token, before);

        // Reloaded, the page has the new token and the kept draft saves.
        await page.reload();
        await openBtn.waitFor({ state: 'visible', timeout: 10000 });
        assert.equal(await page.locator('#vantorel-service').getAttribute('data-token'), after);
        await page.locator('[data-editor-note]').getByText(/unsaved draft/).waitFor();
        await openBtn.click();
        await area.getByText('Typed before the restart.').waitFor();
        await page.locator('[data-editor-save]').click();
        await page.locator('[data-editor-note]').getByText(/Saved at/).waitFor();
        assert.match(fs.readFileSync(textFile, 'utf8'), /^<p>Typed before the restart\.<\/p>\n$/);
        assert.equal(bodies.at(-1).token, after);
        // Only the restart shows: polls failed while vantorel was down, and
        // the refused save.
        assert.deepEqual(errors.filter((e) => !/ERR_CONNECTION_REFUSED|status of 403 \(Forbidden\)/.test(e)), []);
        assert.ok(errors.some((e) => /status of 403/.test(e)), `errors: ${errors}`);
        await page.close();
    });

    test('pages served from another local port cannot write or read a page text', async () => {
        const textFile = path.join(program.archiveDir, '01 # Start here', '01 # Your archive', '[text].html');
        const original = fs.readFileSync(textFile, 'utf8');
        assert.match(original, /<h2>/);
        const token = tokenInFile(path.join(program.buildDir, 'index.html'));
        assert.match(token, TOKEN);

        // A little web site of its own on loopback. Each case page sends one
        // request to /editor: a fetch (no-cors, so the browser sends it
        // whatever the answer), a form posted as text/plain that reads as
        // JSON, or a fetch that tries to read the answer.
        const casePage = `<!DOCTYPE html><html lang="en"><head><title>case</title></head><body><script>
            const q = new URLSearchParams(location.search);
            const record = { file: q.get('file'), text: q.get('text') };
            if (q.has('token')) record.token = q.get('token');
            const url = q.get('service') + '/editor';
            const report = (result) => parent.postMessage({ id: q.get('id'), result }, '*');
            if (q.get('how') === 'form') {
                const form = document.createElement('form');
                form.method = 'POST';
                form.enctype = 'text/plain';
                form.action = url;
                const field = document.createElement('input');
                field.name = JSON.stringify(record).slice(0, -1) + ',"pad":"';
                field.value = '"}';
                form.appendChild(field);
                document.body.appendChild(form);
                form.submit();
            } else {
                fetch(url, {
                    method: 'POST',
                    mode: q.get('how') === 'read' ? 'cors' : 'no-cors',
                    headers: { 'Content-Type': 'text/plain' },
                    body: JSON.stringify(record),
                }).then((r) => r.text()).then((t) => report('answer: ' + t), (e) => report('error: ' + e.message));
            }
        </script></body></html>`;
        let mainPage = '';
        const server = http.createServer((req, res) => {
            const url = new URL(req.url, 'http://127.0.0.1');
            res.setHeader('Content-Type', 'text/html; charset=utf-8');
            if (url.pathname === '/case') res.end(casePage);
            else if (url.pathname === '/') res.end(mainPage);
            else {
                res.statusCode = 404;
                res.end();
            }
        });
        const port = await freePort();
        await new Promise((resolve) => server.listen(port, '127.0.0.1', resolve));
        const site = `http://127.0.0.1:${port}`;
        const service = `http://127.0.0.1:${program.port}`;

        // Opens a page of that site with one frame per case. Returns, for each
        // case, the HTTP status the service answered with (0 when the browser
        // saw none: it hides the answer to a read that lacks CORS headers)
        // and what a fetch made of the answer.
        async function run(cases) {
            mainPage = `<!DOCTYPE html><html lang="en"><head><title>other site</title></head><body>
                <script>window.reports = {}; addEventListener('message', (e) => { window.reports[e.data.id] = e.data.result; });</script>
                ${cases
                    .map((c, id) => {
                        const q = new URLSearchParams({ id: String(id), how: c.how, service, file: textFile, text: c.text });
                        if (c.token !== undefined) q.set('token', c.token);
                        const sandbox = c.sandboxed ? ' sandbox="allow-scripts allow-forms"' : '';
                        return `<iframe title="case ${id}"${sandbox} src="/case?${q}"></iframe>`;
                    })
                    .join('')}</body></html>`;
            const page = await browser.newPage();
            const statuses = cases.map(() => undefined);
            const caseOf = (r) => Number(new URL(r.frame().url()).searchParams.get('id'));
            page.on('response', (r) => {
                if (r.url() === `${service}/editor`) statuses[caseOf(r.request())] = r.status();
            });
            page.on('requestfailed', (r) => {
                if (r.url() === `${service}/editor`) statuses[caseOf(r)] ??= 0;
            });
            await page.goto(`${site}/`);
            const reporting = cases.filter((c) => c.how !== 'form').length;
            await eventually(
                async () =>
                    statuses.every((s) => s !== undefined) &&
                    (await page.evaluate(() => Object.keys(window.reports).length)) === reporting,
                { message: `answers to all ${cases.length} requests` },
            );
            const reports = await page.evaluate(() => window.reports);
            await page.close();
            return cases.map((c, id) => ({ status: statuses[id], report: reports[id] }));
        }

        try {
            const cases = [
                { name: 'fetch from a page on another port', how: 'fetch', text: 'another port' },
                { name: 'fetch from a page on another port that knows the token', how: 'fetch', text: 'another port, token', token },
                { name: 'form from a page on another port that knows the token', how: 'form', text: 'another port, form', token },
                { name: 'fetch from a sandboxed frame (origin "null") without a token', how: 'fetch', sandboxed: true, text: 'null origin' },
                { name: 'fetch from a sandboxed frame with a made-up token', how: 'fetch', sandboxed: true, text: 'null origin, guess', token: '0'.repeat(32) },
                { name: 'form from a sandboxed frame without a token', how: 'form', sandboxed: true, text: 'null origin, form' },
                { name: 'read from a sandboxed frame without a token', how: 'read', sandboxed: true, text: '[LoadFile]' },
                { name: 'read from a page on another port that knows the token', how: 'read', text: '[LoadFile]', token, hidden: true },
            ];
            const results = await run(cases);
            assert.equal(fs.readFileSync(textFile, 'utf8'), original, 'the text file was changed');
            cases.forEach((c, id) => {
                const { status, report } = results[id];
                const refused = c.hidden ? status === 0 || status === 403 : status === 403;
                assert.ok(refused, `${c.name}: answered ${status}`);
                if (c.how === 'read') assert.doesNotMatch(report, /<h2>|\\u003ch2/, `${c.name} read the text`);
            });

            // The same frame with the real token may save: the requests above
            // were refused for what they lacked, not lost on the way.
            const control = await run([{ how: 'fetch', sandboxed: true, text: '<p>Saved from a frame with the token.</p>', token }]);
            assert.equal(control[0].status, 200);
            assert.equal(fs.readFileSync(textFile, 'utf8'), '<p>Saved from a frame with the token.</p>');
        } finally {
            fs.writeFileSync(textFile, original);
            await new Promise((resolve) => server.close(resolve));
        }
    });
});
