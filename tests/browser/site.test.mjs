// The tutorial archive built by the real program, looked at in Chromium as a
// user does: pages opened from disk, the menu, the picture viewer driven by
// the keyboard, and the search page; and every page checked with
// html-validate and axe-core.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { axeViolations, htmlFaults, indexFiles } from './checks.mjs';
import { Program, eventually, launchBrowser, watchErrors } from './program.mjs';

// Screenshots are taken only when this names a folder (never the repository).
const SHOTS = process.env.VANTOREL_SHOTS || '';

const FRACTALS = ['archive', 'gallery', 'studies_fractals', 'index.html'];
const ONE_PICTURE = ['archive', 'gallery', 'a_single_picture', 'index.html'];
const VIDEO = ['archive', 'media', 'video', 'index.html'];
const AUDIO = ['archive', 'media', 'audio', 'index.html'];
const DOCUMENTS = ['archive', 'media', 'documents', 'index.html'];

describe('tutorial site', () => {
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

    // Scrolls through the page so that lazy pictures load, then lists the
    // pictures the browser could not show.
    async function brokenImages(page) {
        await page.evaluate(async () => {
            for (let y = 0; y < document.documentElement.scrollHeight; y += 400) {
                window.scrollTo(0, y);
                await new Promise((r) => setTimeout(r, 30));
            }
            window.scrollTo(0, 0);
        });
        await page.waitForFunction(() => [...document.images].every((img) => img.complete), null, { timeout: 10000 });
        return page.evaluate(() =>
            [...document.images].filter((img) => img.getAttribute('src') && img.naturalWidth === 0).map((img) => img.src),
        );
    }

    test('home page loads cleanly and the menu leads to a section and a project', async () => {
        const page = await browser.newPage();
        const errors = watchErrors(page);
        const failed = [];
        page.on('requestfailed', (r) => failed.push(`${r.url()} ${r.failure()?.errorText}`));

        // The program opened "[View].html" beside itself; it leads to the site.
        const opened = program.opened();
        assert.deepEqual(opened, [path.join(program.programDir, '[View].html')]);
        await page.goto(pathToFileURL(opened[0]).href);
        await page.waitForURL(program.url('index.html'), { timeout: 10000 });
        assert.equal(await page.title(), 'Tutorial');
        assert.equal((await page.locator('.brand').textContent()).trim(), 'Tutorial');
        const menu = (await page.locator('.site-nav-list a').allTextContents()).map((s) => s.trim());
        assert.deepEqual(menu.slice(0, 3), ['Start here', 'Gallery', 'Media']);
        assert.ok(menu.includes('Search'), `menu: ${menu}`);
        // The page text comes from the archive through the running service.
        await page.locator('[data-text-body]').getByText('Welcome to your first archive').waitFor({ timeout: 10000 });
        await page.locator('[data-editor-open]').waitFor({ state: 'visible' });
        assert.deepEqual(await brokenImages(page), []);

        await page.locator('.site-nav-list').getByRole('link', { name: 'Gallery', exact: true }).click();
        await page.waitForURL(/\/archive\/gallery\/index\.html$/);
        assert.equal((await page.locator('h1.page-title').textContent()).trim(), 'Gallery');
        assert.equal(await page.locator('.site-nav a.selected').textContent(), 'Gallery');
        const cards = (await page.locator('.project-card-title').allTextContents()).map((s) => s.trim());
        assert.deepEqual(cards, ['Studies @ Fractals', 'Studies @ Colour fields', 'A single picture']);
        assert.deepEqual(await brokenImages(page), []);

        await page.locator('.project-card-link', { hasText: 'Studies @ Fractals' }).click();
        await page.waitForURL(/\/archive\/gallery\/studies_fractals\/index\.html$/);
        assert.equal((await page.locator('h1.page-title').textContent()).trim(), 'Studies @ Fractals');
        assert.equal(await page.locator('.gallery-item').count(), 5);
        assert.equal((await page.locator('.sidenav a.selected').textContent()).trim(), 'Studies @ Fractals');
        assert.deepEqual(await brokenImages(page), []);

        // The pager leads on to the next project, the kicker back to the section.
        await page.locator('.pager-next').click();
        await page.waitForURL(/\/studies_colour_fields\/index\.html$/);
        await page.locator('[data-section-link]').click();
        await page.waitForURL(/\/archive\/gallery\/index\.html$/);

        await page.waitForTimeout(500); // let the service poll a few times
        assert.deepEqual(errors, []);
        assert.deepEqual(failed, []);
        await page.close();
    });

    test('picture viewer works with the keyboard alone', async () => {
        const page = await browser.newPage();
        const errors = watchErrors(page);
        await page.goto(program.url(...FRACTALS));
        const links = page.locator('.gallery-grid .gallery-link');
        assert.equal(await links.count(), 5);

        // Tab from the top of the page until the first picture has focus.
        let tabs = 0;
        while (!(await links.first().evaluate((a) => a === document.activeElement))) {
            assert.ok(++tabs < 40, 'the first picture was never reached with Tab');
            await page.keyboard.press('Tab');
        }
        await page.keyboard.press('Enter');

        const box = page.locator('dialog.lightbox');
        await box.waitFor({ state: 'visible' });
        const counter = box.locator('.lb-counter');
        const picture = box.locator('.lb-img');
        const caption = box.locator('.lb-caption');
        const shown = async () => ({
            counter: (await counter.textContent()).trim(),
            src: decodeURIComponent(await picture.getAttribute('src')),
            caption: (await caption.textContent()).trim(),
        });
        const hrefs = await links.evaluateAll((as) => as.map((a) => decodeURIComponent(a.getAttribute('href'))));

        let now = await shown();
        assert.equal(now.counter, '1 / 5');
        assert.equal(now.src, hrefs[0]);
        assert.match(now.caption, /^Spiral/);
        await page.waitForFunction(() => document.querySelector('.lb-img').naturalWidth > 0);
        // Focus is inside the viewer, on a button a keyboard user can use.
        assert.ok(await box.evaluate((d) => d.contains(document.activeElement)));

        await page.keyboard.press('ArrowRight');
        now = await shown();
        assert.equal(now.counter, '2 / 5');
        assert.equal(now.src, hrefs[1]);
        assert.match(now.caption, /^Branches/);
        await page.keyboard.press('ArrowRight');
        assert.equal((await shown()).counter, '3 / 5');
        await page.keyboard.press('ArrowLeft');
        now = await shown();
        assert.equal(now.counter, '2 / 5');
        assert.equal(now.src, hrefs[1]);
        // Going back from the first picture wraps round to the last one.
        await page.keyboard.press('ArrowLeft');
        await page.keyboard.press('ArrowLeft');
        now = await shown();
        assert.equal(now.counter, '5 / 5');
        assert.equal(now.src, hrefs[4]);
        await page.waitForFunction(() => document.querySelector('.lb-img').naturalWidth > 0);

        await page.keyboard.press('Escape');
        await box.waitFor({ state: 'hidden' });
        // The viewer tidies up on its "close" event, a moment after it hides.
        await page.waitForFunction(() => !document.documentElement.classList.contains('lb-open'), null, { timeout: 2000 });
        // Focus goes back to the picture that was shown last.
        await eventually(() => links.nth(4).evaluate((a) => a === document.activeElement), {
            timeout: 2000,
            message: 'focus back on the last picture shown',
        });

        // The viewer opens again from the focused picture, on that picture.
        await page.keyboard.press('Enter');
        await box.waitFor({ state: 'visible' });
        assert.equal((await shown()).counter, '5 / 5');
        await page.keyboard.press('Escape');
        await box.waitFor({ state: 'hidden' });
        assert.deepEqual(errors, []);
        await page.close();
    });

    test('search page finds caption words and tags while the user types', async () => {
        const page = await browser.newPage();
        const errors = watchErrors(page);
        await page.goto(program.url('archive', 'index.html'));
        const input = page.locator('[data-search-input]');
        const status = page.locator('[data-search-status]');
        const results = page.locator('.search-result-link');
        assert.ok(await input.evaluate((el) => el === document.activeElement), 'the search field has no focus');
        await status.getByText(/^Type to search \d+ pages\.$/).waitFor();
        assert.ok(await page.locator('[data-search-tags] button').count() > 5);

        // A word of a picture caption ("Seahorse valley"), typed key by key:
        // the picture, then its project.
        await input.pressSequentially('seahor', { delay: 40 });
        await status.getByText('2 results found for “seahor”.').waitFor();
        // The search data names a project by its section and title, with the
        // group sign "@" written as "-"; a file by its published name.
        assert.deepEqual(await results.allTextContents(), ['03_seahorse.jpg', 'Studies - Fractals']);
        assert.deepEqual(await results.evaluateAll((as) => as.map((a) => a.getAttribute('href'))), [
            'gallery/studies_fractals/index.html#03_seahorse',
            'gallery/studies_fractals/index.html',
        ]);
        for (const hit of await page.locator('.search-result').all()) {
            assert.equal(await hit.locator('.search-snippet mark').first().textContent(), 'Seahor');
            assert.equal(
                (await hit.locator('.search-snippet', { hasText: 'Seahorse valley' }).locator('.search-snippet-kind').textContent()).trim(),
                'Caption',
            );
        }

        // A tag: the result shows it marked.
        await input.fill('');
        await input.pressSequentially('landscape', { delay: 30 });
        await status.getByText(/found for “landscape”/).waitFor();
        const titles = await results.allTextContents();
        assert.ok(titles.includes('Captions and tags'), `results: ${titles}`);
        const hit = page.locator('.search-result', { has: page.getByRole('link', { name: 'Captions and tags' }) });
        assert.equal((await hit.locator('.tag.is-match').textContent()).trim(), '#landscape');

        // Nothing found, then the link of a result opens its page.
        await input.fill('');
        await input.pressSequentially('zzqx', { delay: 20 });
        await status.getByText('Nothing found for “zzqx”. Try fewer or shorter words.').waitFor();
        assert.equal(await results.count(), 0);

        await input.fill('');
        await input.pressSequentially('mandelbrot', { delay: 20 });
        await status.getByText(/found for “mandelbrot”/).waitFor();
        await page.getByRole('link', { name: 'Studies - Fractals' }).click();
        await page.waitForURL(/\/archive\/gallery\/studies_fractals\/index\.html$/);
        assert.equal((await page.locator('h1.page-title').textContent()).trim(), 'Studies @ Fractals');
        assert.deepEqual(errors, []);
        await page.close();
    });

    test('pages fit a phone screen', async () => {
        const pages = {
            home: ['index.html'],
            section: ['archive', 'gallery', 'index.html'],
            project: FRACTALS,
            search: ['archive', 'index.html'],
        };
        if (SHOTS) fs.mkdirSync(SHOTS, { recursive: true });
        for (const [width, height, kind] of [[390, 844, 'phone'], [1280, 900, 'desktop']]) {
            const page = await browser.newPage();
            await page.setViewportSize({ width, height });
            for (const [name, parts] of Object.entries(pages)) {
                await page.goto(program.url(...parts) + (name === 'search' ? '?q=tide' : ''));
                if (name === 'search') await page.locator('.search-result').first().waitFor();
                else await page.locator('[data-editor-open]').waitFor({ state: 'visible' });
                const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
                assert.ok(overflow <= 0, `${name} is ${overflow}px wider than a ${width}px screen`);
                if (SHOTS) await page.screenshot({ path: path.join(SHOTS, `${name}-${kind}.png`), fullPage: true });
            }
            await page.close();
        }
    });

    test('every page of the site passes html-validate with its recommended rules', async () => {
        const files = indexFiles(program.buildDir);
        const names = files.map((f) => path.relative(program.buildDir, f).split(path.sep));
        // All page kinds are there: home, search, sections, and projects with
        // pictures, one picture, videos, sounds and documents.
        for (const kind of [['index.html'], ['archive', 'index.html'], ['archive', 'gallery', 'index.html'], FRACTALS, ONE_PICTURE, VIDEO, AUDIO, DOCUMENTS]) {
            assert.ok(names.some((n) => n.join('/') === kind.join('/')), `${kind.join('/')} missing from ${names.length} pages`);
        }
        assert.deepEqual(await htmlFaults(files, program.buildDir), []);
    });

    test('axe-core finds no violation on any kind of page, in any state a visitor brings it to', async () => {
        const editorShown = (page) => page.locator('[data-editor-open]').waitFor({ state: 'visible' });
        const views = [
            { name: 'home', parts: ['index.html'], ready: editorShown },
            { name: 'home, phone, menu open', parts: ['index.html'], phone: true, ready: editorShown,
              act: async (page) => {
                  await page.locator('.nav-toggle').click();
                  await page.locator('.site-nav-list').getByRole('link', { name: 'Gallery', exact: true }).waitFor();
              } },
            { name: 'search with results', parts: ['archive', 'index.html'], query: '?q=tide',
              ready: (page) => page.locator('.search-result').first().waitFor() },
            { name: 'section', parts: ['archive', 'gallery', 'index.html'], ready: editorShown },
            { name: 'gallery', parts: FRACTALS, ready: editorShown },
            { name: 'one picture', parts: ONE_PICTURE, ready: editorShown },
            { name: 'videos', parts: VIDEO, ready: editorShown },
            { name: 'sounds', parts: AUDIO, ready: editorShown },
            { name: 'documents', parts: DOCUMENTS, ready: editorShown },
            { name: 'picture viewer', parts: FRACTALS, ready: editorShown,
              act: async (page) => {
                  await page.locator('.gallery-link').nth(1).click();
                  await page.locator('dialog.lightbox .lb-img').waitFor({ state: 'visible' });
              } },
            { name: 'text editor open', parts: FRACTALS, ready: editorShown,
              act: async (page) => {
                  await page.locator('[data-editor-open]').click();
                  await page.locator('[data-editor-area]').waitFor({ state: 'visible' });
              } },
            { name: 'text editor in HTML mode', parts: FRACTALS, ready: editorShown,
              act: async (page) => {
                  await page.locator('[data-editor-open]').click();
                  await page.locator('[data-editor-mode]').click();
                  await page.locator('[data-editor-source]').waitFor({ state: 'visible' });
              } },
        ];
        const found = {};
        for (const view of views) {
            const page = await browser.newPage();
            if (view.phone) await page.setViewportSize({ width: 390, height: 844 });
            await page.goto(program.url(...view.parts) + (view.query || ''));
            await view.ready(page);
            if (view.act) await view.act(page);
            const violations = await axeViolations(page);
            if (violations.length) found[view.name] = violations;
            await page.close();
        }
        assert.deepEqual(found, {});
    });
});
