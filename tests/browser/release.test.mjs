// A release made from the live options console ("r"), looked at in Chromium:
// its pages carry their texts, have no editor and never call the local
// service; a page of the live site that is still open goes to the home page.
// The release's pages pass html-validate and axe-core, and nothing in it
// carries the service token of the live pages.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { axeViolations, htmlFaults, indexFiles } from './checks.mjs';
import { Program, launchBrowser, watchErrors } from './program.mjs';

describe('release', () => {
    let program;
    let browser;
    // Set by the first test: the release folder, and the service token of
    // the live pages before the release.
    let releaseDir = '';
    let liveToken = '';

    before(async () => {
        program = await Program.start();
        browser = await launchBrowser();
    });

    after(async () => {
        if (browser) await browser.cleanup();
        if (program) await program.stop();
    });

    test('release pages show their texts inline, have no editor and make no request to the service', async () => {
        // A page of the live site, open while the release is made.
        const live = await browser.newPage();
        await live.goto(program.url('archive', 'gallery', 'index.html'));
        await live.locator('[data-editor-open]').waitFor({ state: 'visible', timeout: 10000 });
        liveToken = await live.locator('#vantorel-service').getAttribute('data-token');

        let mark = program.output.length;
        program.send('r\n');
        // The tutorial holds a private project: leave it out.
        await program.waitFor(" Archive 'Tutorial' contains private item/s\n", { from: mark, timeout: 30000 });
        mark = program.output.length;
        program.send('n\n');
        await program.waitFor("The archive 'Tutorial' has been released in", { from: mark, timeout: 120000 });

        // The program opened the release's home page; find it on disk.
        const opened = program.opened().filter((p) => p.startsWith(program.releasesDir));
        assert.equal(opened.length, 1, `opened: ${program.opened()}`);
        releaseDir = path.dirname(opened[0]);
        assert.match(path.basename(releaseDir), /^Tutorial#public-\d{4}-\d{2}-\d{2}\.\d{2}\.\d{2}$/);
        assert.equal(path.basename(opened[0]), 'index.html');

        // The open live page learns of the release and goes to the home page.
        // A release that left the private items out leaves the build
        // folder's whole site in place: the home page is still the site's.
        await live.waitForURL(program.url('index.html'), { timeout: 15000 });
        await live.getByRole('heading').first().waitFor();
        assert.match(await live.locator('[data-text-body]').textContent(), /Welcome to your first archive/);
        await live.close();
        assert.ok(fs.existsSync(path.join(program.siteDir, 'start_here', 'notes_for_later', 'index.html')));

        const page = await browser.newPage();
        const errors = watchErrors(page);
        const serviceRequests = [];
        const otherRequests = [];
        page.on('request', (r) => {
            const url = r.url();
            if (/^[a-z]+:\/\/(127\.0\.0\.1|localhost|\[::1\])[:/]/i.test(url)) serviceRequests.push(url);
            else if (!url.startsWith('file://')) otherRequests.push(url);
            else if (!decodeURIComponent(url).startsWith(decodeURIComponent(pathToFileURL(releaseDir).href))) otherRequests.push(url);
        });
        const failed = [];
        page.on('requestfailed', (r) => failed.push(`${r.url()} ${r.failure()?.errorText}`));
        const url = (...parts) => pathToFileURL(path.join(releaseDir, ...parts)).href;

        // Home page: its text is part of the page.
        await page.goto(url('index.html'));
        const body = page.locator('[data-text-body]');
        assert.match(await body.textContent(), /Welcome to your first archive/);
        assert.equal(await page.locator('[data-text-editor], [data-text-tools], [data-editor-open]').count(), 0);
        assert.equal(await page.locator('#vantorel-service').count(), 0);
        const menu = (await page.locator('.site-nav-list a').allTextContents()).map((s) => s.trim());
        assert.deepEqual(menu.slice(0, 3), ['Start here', 'Gallery', 'Media']);

        // Through the menu to a section and a project, as a visitor would.
        await page.locator('.site-nav-list').getByRole('link', { name: 'Start here', exact: true }).click();
        await page.waitForURL(/\/archive\/start_here\/index\.html$/);
        const projects = (await page.locator('.project-card-title').allTextContents()).map((s) => s.trim());
        assert.ok(!projects.includes('Notes for later'), `private project in the release: ${projects}`);
        assert.ok(projects.includes('Page texts and menus'), `projects: ${projects}`);
        assert.ok((await body.textContent()).trim().length > 0, 'the section text is missing');

        await page.locator('.project-card-link', { hasText: 'Page texts and menus' }).click();
        await page.waitForURL(/\/page_texts_and_menus\/index\.html$/);
        await body.getByRole('heading', { name: 'The text of a page' }).waitFor();
        assert.match(await body.textContent(), /In a release, the texts become part of the pages and the editor is gone\./);
        assert.equal(await page.locator('[data-text-editor], [data-editor-open]').count(), 0);
        // The theme comes from the release's own asset folder and layout.
        const sheets = await page.evaluate(() => [...document.styleSheets].map((s) => s.href).filter(Boolean));
        assert.ok(sheets.some((h) => h.endsWith('/asset/theme/css/layout.css')), `style sheets: ${sheets}`);
        assert.ok(await page.evaluate(() => getComputedStyle(document.body).fontFamily !== ''));

        // The search page of the release leaves the private project out.
        await page.goto(url('archive', 'index.html'));
        const input = page.locator('[data-search-input]');
        await input.pressSequentially('notes', { delay: 20 });
        await page.locator('[data-search-status]').getByText(/“notes”/).waitFor();
        const titles = await page.locator('.search-result-link').allTextContents();
        assert.ok(!titles.some((t) => /Notes for later/.test(t)), `private page found: ${titles}`);

        // Give any polling script time to show itself.
        await page.goto(url('archive', 'gallery', 'studies_fractals', 'index.html'));
        await page.waitForTimeout(2500);
        assert.equal(await page.locator('.vt-notice').count(), 0);

        assert.deepEqual(serviceRequests, []);
        assert.deepEqual(otherRequests, []);
        assert.deepEqual(failed, []);
        assert.deepEqual(errors, []);
        await page.close();

        // Enter ends the program.
        program.send('\n');
        assert.equal(await program.exited, 0);
    });

    test('release pages pass html-validate and axe-core', async () => {
        assert.ok(releaseDir, 'no release was made');
        const files = indexFiles(releaseDir);
        const names = files.map((f) => path.relative(releaseDir, f).split(path.sep).join('/'));
        for (const page of ['index.html', 'archive/index.html', 'archive/gallery/index.html', 'archive/start_here/page_texts_and_menus/index.html']) {
            assert.ok(names.includes(page), `${page} missing from ${names}`);
        }
        assert.deepEqual(await htmlFaults(files, releaseDir), []);

        const found = {};
        for (const parts of [['index.html'], ['archive', 'gallery', 'index.html'], ['archive', 'start_here', 'page_texts_and_menus', 'index.html'], ['archive', 'media', 'audio', 'index.html']]) {
            const page = await browser.newPage();
            await page.goto(pathToFileURL(path.join(releaseDir, ...parts)).href);
            await page.locator('[data-text-body]').waitFor();
            const violations = await axeViolations(page);
            if (violations.length) found[parts.join('/')] = violations;
            await page.close();
        }
        assert.deepEqual(found, {});
    });

    test('a release with a site address shares every page with a card', async () => {
        assert.ok(releaseDir, 'no release was made');
        // The scripted release of the same archive, with an address for it.
        const address = 'https://example.org/tutorial/';
        const out = execFileSync(path.join(program.programDir, 'vantorel'), ['release', 'Tutorial', '--site-address', address], {
            cwd: program.root,
            env: { ...process.env, HOME: program.home, PATH: `${path.join(program.root, 'bin')}:${process.env.PATH || '/usr/bin:/bin'}` },
            input: '',
            encoding: 'utf8',
        });
        const dir = out.trim().split('\n').pop();
        assert.ok(fs.existsSync(path.join(dir, 'sitemap.xml')), out);

        const page = await browser.newPage();
        const cards = {};
        for (const parts of [['index.html'], ['archive', 'gallery', 'studies_fractals', 'index.html'], ['archive', 'media', 'video', 'index.html']]) {
            await page.goto(pathToFileURL(path.join(dir, ...parts)).href);
            cards[parts.join('/')] = await page.evaluate(() => {
                const meta = {};
                for (const m of document.querySelectorAll('meta[property], meta[name]')) {
                    meta[m.getAttribute('property') || m.getAttribute('name')] = m.getAttribute('content');
                }
                meta.canonical = document.querySelector('link[rel=canonical]')?.href;
                return meta;
            });
        }
        await page.close();
        for (const [name, meta] of Object.entries(cards)) {
            // No placeholder is ever published.
            assert.ok(!Object.values(meta).includes('...'), `${name}: ${JSON.stringify(meta)}`);
            assert.equal(meta['og:site_name'], 'Tutorial');
            assert.equal(meta['og:url'], meta.canonical, name);
            assert.ok(meta.canonical.startsWith(address), `${name}: ${meta.canonical}`);
            assert.equal(meta['twitter:card'], 'summary_large_image', name);
            // The picture is a file of the release, with its true size.
            assert.ok(meta['og:image'].startsWith(address), `${name}: ${meta['og:image']}`);
            const picture = path.join(dir, ...decodeURIComponent(meta['og:image'].slice(address.length)).split('/'));
            assert.ok(fs.existsSync(picture), `${name}: ${picture}`);
            assert.ok(Number(meta['og:image:width']) > 0 && Number(meta['og:image:height']) > 0, name);
            assert.ok(meta['og:image:alt'], name);
        }
        assert.equal(cards['index.html']['og:title'], 'Tutorial');
        assert.equal(cards['archive/media/video/index.html']['og:title'], 'Video');
        assert.ok(cards['archive/gallery/studies_fractals/index.html']['og:description'].length <= 200);

        // The page for a missing address is a valid, accessible page too.
        assert.deepEqual(await htmlFaults([path.join(releaseDir, '404.html')], releaseDir), []);
        const missing = await browser.newPage();
        await missing.goto(pathToFileURL(path.join(releaseDir, '404.html')).href);
        await missing.getByRole('heading', { name: 'Page not found' }).waitFor();
        assert.deepEqual(await axeViolations(missing), []);
        await missing.close();
    });

    test('no file of the release carries the service token or its placeholder', () => {
        assert.ok(releaseDir, 'no release was made');
        // The live pages had a real token, so looking for it means something.
        assert.match(liveToken, /^[0-9a-f]{32,}$/i);
        const carriers = [];
        for (const name of fs.readdirSync(releaseDir, { recursive: true })) {
            const file = path.join(releaseDir, name);
            if (!fs.statSync(file).isFile()) continue;
            const data = fs.readFileSync(file);
            if (data.includes(liveToken) || data.includes('(@_SERVICE_TOKEN_@)')) carriers.push(name);
        }
        assert.ok(fs.readdirSync(releaseDir, { recursive: true }).length > 50, 'the release looks empty');
        assert.deepEqual(carriers, []);
    });
});
