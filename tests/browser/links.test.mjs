// A link to every file of a project page: a small archive made with ffmpeg,
// built by the real program and looked at in Chromium. Each picture, video,
// sound and document has an address (the page's address with "#" and the
// published file's name without its extension); opening it shows the picture
// in the viewer, or marks and focuses the other kinds. The viewer keeps the
// address in step with the picture shown without piling up history entries,
// Back closes it when it was opened from the page, Escape takes the fragment
// off the address, and a search result for a file leads to it.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { axeViolations, htmlFaults, indexFiles } from './checks.mjs';
import { Program, eventually, launchBrowser, watchErrors } from './program.mjs';

const ROME = path.join('01 # Trips', '01 # Rome');
const OSTIA = path.join('01 # Trips', '02 # Ostia');
const HOME = ['index.html'];
const SEARCH = ['archive', 'index.html'];
const ROME_PAGE = ['archive', 'trips', 'rome', 'index.html'];
const OSTIA_PAGE = ['archive', 'trips', 'ostia', 'index.html'];

// The files of the archive: how ffmpeg makes each, and its caption.
const FILES = [
    { dir: ROME, name: 'forum.jpg', input: 'color=c=0xb04020:s=480x320', caption: 'Forum of Trajan\nColumns in the evening light.' },
    { dir: ROME, name: 'colosseum.jpg', input: 'color=c=0x2050a0:s=320x480', caption: 'Colosseum\nArches at noon.' },
    { dir: ROME, name: 'Pantheon Dome.JPG', input: 'color=c=0x30a050:s=400x300', caption: 'Pantheon\nThe dome seen from below.' },
    // The name of a picture with a caption, and of an element of the page.
    { dir: ROME, name: 'forum.gif', input: 'color=c=0xa0a020:s=300x300' },
    { dir: ROME, name: 'main.jpg', input: 'color=c=0x602080:s=300x200', caption: 'Main gate\nThe way in.' },
    { dir: ROME, name: 'tiber.mp4', input: 'testsrc=size=160x120:rate=10:duration=1', args: ['-pix_fmt', 'yuv420p'], caption: 'Tiber\nThe river at dusk.' },
    { dir: ROME, name: 'forum.mp3', input: 'sine=frequency=440:duration=1' },
    // Also the name of the Colosseum's picture, both with captions.
    { dir: ROME, name: 'colosseum.csv', text: 'year,visitors\n2019,7600000\n', caption: 'Colosseum visitors\nCounted by year.' },
    { dir: ROME, name: 'notes.csv', text: 'place,year\nforum,112\n' },
    { dir: OSTIA, name: 'harbour.jpg', input: 'color=c=0x208090:s=480x320', caption: 'Old harbour\nSilted up long ago.' },
];

// Every address of the Rome page and what it leads to: a picture in the
// viewer, or another file marked on the page.
const ADDRESSES = [
    { fragment: 'forum', picture: 'image/gallery/forum.jpg' },
    { fragment: 'colosseum', picture: 'image/gallery/colosseum.jpg' },
    { fragment: 'pantheon_dome', picture: 'image/gallery/pantheon_dome.jpg' },
    { fragment: 'forum-gif', picture: 'image/gallery/forum.gif' },
    { fragment: 'main-jpg', picture: 'image/gallery/main.jpg' },
    { fragment: 'tiber', marked: 'video/tiber.mp4' },
    { fragment: 'forum-mp3', marked: 'audio/forum.mp3' },
    { fragment: 'notes', marked: 'document/notes.csv' },
    { fragment: 'colosseum-csv', marked: 'document/colosseum.csv' },
    // An element of the page, and nothing at all: no file.
    { fragment: 'main' },
    { fragment: 'nothing_here' },
];
const FRAGMENT_OF = Object.fromEntries(ADDRESSES.filter((a) => a.picture).map((a) => [a.picture, a.fragment]));

function makeArchive(dir) {
    for (const f of FILES) {
        const file = path.join(dir, f.dir, f.name);
        fs.mkdirSync(path.dirname(file), { recursive: true });
        if (f.text) {
            fs.writeFileSync(file, f.text);
        } else {
            const still = f.input.startsWith('color') ? ['-frames:v', '1'] : [];
            execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', '-f', 'lavfi', '-i', f.input, ...still, ...(f.args || []), file]);
        }
        if (f.caption) fs.writeFileSync(`${file}.txt`, f.caption);
    }
    fs.writeFileSync(path.join(dir, ROME, '[text].html'), '<p>Start with <a href="#colosseum">the Colosseum</a>.</p>');
}

// What the page shows now: the viewer and its picture, the address, the
// marked file and where the focus is.
// The state once `pick` of it equals `want`, or the last one seen after a
// few seconds: a busy machine may take a moment to show what a key did.
async function settled(page, pick, want, timeout = 5000) {
    const end = Date.now() + timeout;
    for (;;) {
        const now = await state(page);
        if (JSON.stringify(pick(now)) === JSON.stringify(want) || Date.now() > end) return now;
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
}

function state(page) {
    return page.evaluate(() => {
        const box = document.querySelector('dialog.lightbox');
        const open = !!box && box.open;
        const file = (el) => {
            const media = el && el.querySelector('source[src], audio[src], a[href]');
            return media ? decodeURIComponent(media.getAttribute('src') || media.getAttribute('href')) : '';
        };
        const marked = [...document.querySelectorAll('.is-target')];
        const focus = document.activeElement;
        return {
            open,
            picture: open ? decodeURIComponent(box.querySelector('.lb-img').getAttribute('src') || '') : '',
            hash: location.hash,
            path: location.pathname,
            length: history.length,
            marked: marked.map(file),
            markedFocused: marked.length === 1 && marked[0].contains(focus),
            markedInView: marked.map((el) => {
                const r = el.getBoundingClientRect();
                return r.bottom > 0 && r.top < window.innerHeight;
            }),
            // The picture link that has the focus, when one has.
            focusedLink: focus && focus.classList.contains('gallery-link') ? decodeURIComponent(focus.getAttribute('href')) : '',
        };
    });
}

describe('a link to every file', () => {
    let program;
    let browser;
    let source;

    before(async () => {
        source = fs.mkdtempSync(path.join(os.tmpdir(), 'vantorel-links-'));
        makeArchive(source);
        program = await Program.start({ archiveName: 'Links', archiveFrom: source });
        browser = await launchBrowser();
    });

    after(async () => {
        if (browser) await browser.cleanup();
        if (program) await program.stop();
        if (source) fs.rmSync(source, { recursive: true, force: true });
    });

    // A page that came from the home page, so that Back has somewhere to go.
    async function fromHome(parts, fragment = '') {
        const page = await browser.newPage();
        const errors = watchErrors(page);
        await page.goto(program.url(...HOME));
        await page.goto(program.url(...parts) + fragment);
        await page.locator('[data-editor-open]').waitFor({ state: 'visible', timeout: 10000 });
        return { page, errors };
    }

    // The gallery's pictures in page order, by their links.
    function pictures(page) {
        return page.locator('.gallery-link').evaluateAll((as) => as.map((a) => decodeURIComponent(a.getAttribute('href'))));
    }

    test('each address opens the viewer on its picture, or marks and focuses its file', async () => {
        const { page, errors } = await fromHome(ROME_PAGE);
        const all = await pictures(page);
        assert.deepEqual([...all].sort(), Object.keys(FRAGMENT_OF).sort());
        for (const a of ADDRESSES) {
            await page.goto('about:blank'); // a fresh page at each address
            await page.goto(program.url(...ROME_PAGE) + '#' + a.fragment);
            await page.locator('[data-editor-open]').waitFor({ state: 'visible', timeout: 10000 });
            const now = await state(page);
            assert.equal(now.open, !!a.picture, `${a.fragment}: viewer open`);
            assert.equal(now.picture, a.picture || '', `${a.fragment}: picture shown`);
            assert.deepEqual(now.marked, a.marked ? [a.marked] : [], `${a.fragment}: marked file`);
            if (a.marked) {
                assert.ok(now.markedFocused, `${a.fragment}: focus on the marked file`);
                await eventually(async () => (await state(page)).markedInView[0], { timeout: 3000, message: `${a.fragment}: marked file on screen` });
            }
            // The address stays as it was opened.
            assert.equal(now.hash, '#' + a.fragment);
            if (a.picture) {
                await page.keyboard.press('Escape');
                await page.locator('dialog.lightbox').waitFor({ state: 'hidden' });
            }
        }
        // A page of one picture names it the same way.
        await page.goto(program.url(...OSTIA_PAGE) + '#harbour');
        await page.locator('dialog.lightbox').waitFor({ state: 'visible' });
        assert.equal((await state(page)).picture, 'image/gallery/harbour.jpg');
        assert.deepEqual(errors, []);
        await page.close();
    });

    test('moving in a viewer opened from the page replaces the address; Back closes it, Escape and the close button too', async () => {
        const { page, errors } = await fromHome(ROME_PAGE);
        const all = await pictures(page);
        const links = page.locator('.gallery-link');
        const box = page.locator('dialog.lightbox');
        const start = (await state(page)).length;

        // Opened from the keyboard: one entry more, named by the picture.
        await links.nth(1).focus();
        await page.keyboard.press('Enter');
        await box.waitFor({ state: 'visible' });
        let at = 1;
        let now = await state(page);
        assert.deepEqual([now.picture, now.hash, now.length], [all[at], '#' + FRAGMENT_OF[all[at]], start + 1]);

        const n = all.length;
        const moves = [
            ['ArrowRight', (i) => i + 1],
            ['ArrowRight', (i) => i + 1],
            ['ArrowLeft', (i) => i - 1],
            ['next button', (i) => i + 1],
            ['previous button', (i) => i - 1],
            ['End', () => n - 1],
            ['ArrowRight', () => 0], // round to the first
            ['swipe left', (i) => i + 1],
            ['swipe right', (i) => i - 1],
            ['Home', () => 0],
        ];
        for (const [move, step] of moves) {
            if (move === 'next button') await box.locator('.lb-next').click();
            else if (move === 'previous button') await box.locator('.lb-prev').click();
            else if (move.startsWith('swipe')) {
                const r = await box.locator('.lb-stage').boundingBox();
                const y = r.y + r.height * 0.2;
                const [from, to] = move === 'swipe left' ? [0.7, 0.3] : [0.3, 0.7];
                await page.mouse.move(r.x + r.width * from, y);
                await page.mouse.down();
                await page.mouse.move(r.x + r.width * ((from + to) / 2), y, { steps: 4 });
                await page.mouse.move(r.x + r.width * to, y, { steps: 4 });
                await page.mouse.up();
            } else await page.keyboard.press(move);
            at = (step(at) + n) % n;
            now = await settled(page, (s) => [s.picture, s.hash, s.length], [all[at], '#' + FRAGMENT_OF[all[at]], start + 1]);
            assert.deepEqual([now.picture, now.hash, now.length], [all[at], '#' + FRAGMENT_OF[all[at]], start + 1], move);
        }

        // Back closes the viewer: the page's own address, focus on the picture.
        await page.keyboard.press('ArrowRight');
        at = (at + 1) % n;
        await page.goBack();
        await box.waitFor({ state: 'hidden' });
        await eventually(async () => (await state(page)).focusedLink === all[at], { timeout: 3000, message: 'focus back on the picture' });
        now = await state(page);
        assert.deepEqual([now.hash, now.length, now.path], ['', start + 1, new URL(program.url(...ROME_PAGE)).pathname]);

        // Forward shows that picture again; Escape closes and goes back.
        await page.goForward();
        await box.waitFor({ state: 'visible' });
        assert.equal((await settled(page, (s) => s.picture, all[at])).picture, all[at]);
        await page.keyboard.press('Escape');
        await box.waitFor({ state: 'hidden' });
        await eventually(async () => (await state(page)).hash === '', { timeout: 3000, message: 'fragment gone after Escape' });
        await eventually(async () => (await state(page)).focusedLink === all[at], { timeout: 3000, message: 'focus back after Escape' });

        // The close button does the same.
        await links.nth(0).click();
        await box.waitFor({ state: 'visible' });
        assert.equal((await state(page)).hash, '#' + FRAGMENT_OF[all[0]]);
        await box.locator('.lb-close').click();
        await box.waitFor({ state: 'hidden' });
        await eventually(async () => (await state(page)).hash === '', { timeout: 3000, message: 'fragment gone after the close button' });
        assert.equal((await state(page)).length, start + 1);

        // No entry is left behind: Back leaves the page.
        await page.goBack();
        assert.equal(page.url(), program.url(...HOME));
        assert.deepEqual(errors, []);
        await page.close();
    });

    test('a page opened at a picture: moving replaces the address, Escape takes the fragment off in place', async () => {
        const { page, errors } = await fromHome(ROME_PAGE, '#forum');
        const all = await pictures(page);
        const box = page.locator('dialog.lightbox');
        await box.waitFor({ state: 'visible' });
        const start = await state(page);
        assert.deepEqual([start.picture, start.hash], ['image/gallery/forum.jpg', '#forum']);

        await box.locator('.lb-next').click();
        const next = all[(all.indexOf('image/gallery/forum.jpg') + 1) % all.length];
        let now = await state(page);
        assert.deepEqual([now.picture, now.hash, now.length], [next, '#' + FRAGMENT_OF[next], start.length]);

        await page.keyboard.press('Escape');
        await box.waitFor({ state: 'hidden' });
        await eventually(async () => (await state(page)).hash === '', { timeout: 3000, message: 'fragment gone after Escape' });
        now = await state(page);
        assert.equal(now.length, start.length);
        assert.equal(page.url(), program.url(...ROME_PAGE));
        await eventually(async () => (await state(page)).focusedLink === next, { timeout: 3000, message: 'focus on the picture shown last' });

        // The page's entry is the one it was opened at: Back leaves it.
        await page.goBack();
        assert.equal(page.url(), program.url(...HOME));
        assert.deepEqual(errors, []);
        await page.close();
    });

    test('a link of the page text opens its picture, and Back closes it', async () => {
        const { page, errors } = await fromHome(ROME_PAGE);
        const box = page.locator('dialog.lightbox');
        const link = page.locator('[data-text-body] a', { hasText: 'the Colosseum' });
        const start = (await state(page)).length;
        for (const close of ['Back', 'Escape']) {
            await link.click();
            await box.waitFor({ state: 'visible' });
            let now = await state(page);
            assert.deepEqual([now.picture, now.hash, now.length], ['image/gallery/colosseum.jpg', '#colosseum', start + 1], close);
            if (close === 'Back') await page.goBack();
            else await page.keyboard.press('Escape');
            await box.waitFor({ state: 'hidden' });
            await eventually(async () => (await state(page)).hash === '', { timeout: 3000, message: `fragment gone after ${close}` });
            now = await state(page);
            assert.equal(now.length, start + 1, close);
        }
        await page.goBack();
        assert.equal(page.url(), program.url(...HOME));
        assert.deepEqual(errors, []);
        await page.close();
    });

    test('a search result for a file leads to it on its project page', async () => {
        const found = [
            { query: 'trajan', title: 'forum.jpg', href: 'trips/rome/index.html#forum', picture: 'image/gallery/forum.jpg' },
            { query: 'dome', title: 'pantheon_dome.jpg', href: 'trips/rome/index.html#pantheon_dome', picture: 'image/gallery/pantheon_dome.jpg' },
            { query: 'harbour', title: 'harbour.jpg', href: 'trips/ostia/index.html#harbour', picture: 'image/gallery/harbour.jpg' },
            { query: 'river', title: 'tiber.mp4', href: 'trips/rome/index.html#tiber', marked: 'video/tiber.mp4' },
            // Which of two files with captions keeps a shared name is the
            // page's to say, and "main" is taken by the page: the page alone.
            { query: 'visitors', title: 'colosseum.csv', href: 'trips/rome/index.html' },
            { query: 'arches', title: 'colosseum.jpg', href: 'trips/rome/index.html' },
            { query: 'gate', title: 'main.jpg', href: 'trips/rome/index.html' },
        ];
        const page = await browser.newPage();
        const errors = watchErrors(page);
        for (const f of found) {
            await page.goto(program.url(...SEARCH) + '?q=' + f.query);
            const results = page.locator('.search-result-link');
            await results.first().waitFor();
            const shown = await results.evaluateAll((as) => as.map((a) => [a.textContent, a.getAttribute('href')]));
            // The file comes first; its project keeps its own result.
            const projectHref = f.href.replace(/#.*$/, '');
            assert.deepEqual(shown[0], [f.title, f.href], f.query);
            assert.ok(shown.some(([, href]) => href === projectHref), `${f.query}: ${JSON.stringify(shown)}`);

            await results.first().click();
            await page.waitForURL((url) => url.href === program.url(...SEARCH.slice(0, -1), projectHref) + f.href.slice(projectHref.length));
            await page.waitForLoadState('load');
            const now = await state(page);
            assert.equal(now.picture, f.picture || '', f.query);
            assert.deepEqual(now.marked, f.marked ? [f.marked] : [], f.query);
            // Back returns to the results.
            await page.goBack();
            assert.equal(page.url(), program.url(...SEARCH) + '?q=' + f.query);
        }
        assert.deepEqual(errors, []);
        await page.close();
    });

    test('the viewer stays on its picture when the live preview reloads the page', async () => {
        const { page, errors } = await fromHome(ROME_PAGE);
        const box = page.locator('dialog.lightbox');
        const start = (await state(page)).length;
        await page.locator('.gallery-link[href$="/forum.jpg"]').click();
        await box.waitFor({ state: 'visible' });
        let loads = 0;
        page.on('load', () => { loads += 1; });

        fs.writeFileSync(path.join(program.archiveDir, ROME, 'forum.jpg.txt'), 'Forum at night\nLamps along the columns.');
        await program.update();
        await eventually(() => loads > 0, { timeout: 40000, message: 'page reload' });
        await page.waitForLoadState('load');
        await box.locator('.lb-caption').getByText('Forum at night').waitFor({ timeout: 10000 });
        let now = await state(page);
        assert.deepEqual([now.picture, now.hash, now.length], ['image/gallery/forum.jpg', '#forum', start + 1]);

        // Closing still goes back to the page's own entry, and no further.
        await page.keyboard.press('Escape');
        await eventually(async () => {
            const s = await state(page).catch(() => null);
            return s && !s.open && s.hash === '';
        }, { timeout: 10000, message: 'viewer closed, fragment gone' });
        now = await state(page);
        assert.equal(now.length, start + 1);
        await page.goBack();
        assert.equal(page.url(), program.url(...HOME));
        assert.deepEqual(errors, []);
        await page.close();
    });

    test('the pages pass html-validate, and axe-core with a file named by the address', async () => {
        assert.deepEqual(await htmlFaults(indexFiles(program.buildDir), program.buildDir), []);
        const views = [
            { name: 'picture in the viewer', parts: ROME_PAGE, hash: '#colosseum', ready: (page) => page.locator('dialog.lightbox .lb-img').waitFor({ state: 'visible' }) },
            { name: 'video marked', parts: ROME_PAGE, hash: '#tiber', ready: (page) => page.locator('.is-target').waitFor() },
            { name: 'document marked', parts: ROME_PAGE, hash: '#notes', ready: (page) => page.locator('.is-target').waitFor() },
            { name: 'search with a file result', parts: SEARCH, hash: '?q=dome', ready: (page) => page.locator('.search-result-file').waitFor() },
        ];
        const found = {};
        for (const view of views) {
            const page = await browser.newPage();
            await page.goto(program.url(...view.parts) + view.hash);
            await view.ready(page);
            const violations = await axeViolations(page);
            if (violations.length) found[view.name] = violations;
            await page.close();
        }
        assert.deepEqual(found, {});
    });
});
