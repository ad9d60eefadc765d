// The live preview with the real program running: a page open in Chromium
// reloads by itself after a rebuild from the console, and the page text
// editor reads and writes the archive's "[text].html" files.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Program, eventually, launchBrowser, watchErrors } from './program.mjs';

describe('live preview', () => {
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

    test('an open page reloads by itself after Enter on the console and shows the new caption', async () => {
        const captionFile = path.join(program.archiveDir, '01 # Start here', '03 # Captions and tags', 'Tide.jpg.txt');
        assert.equal(fs.readFileSync(captionFile, 'utf8').trim(), 'Tide');

        const page = await browser.newPage();
        const errors = watchErrors(page);
        await page.goto(program.url('archive', 'start_here', 'captions_and_tags', 'index.html'));
        const tide = page.locator('.gallery-item', { has: page.locator('img[src*="tide"]') });
        assert.equal((await tide.locator('.caption-title').textContent()).trim(), 'Tide');
        // The page has talked to the service once its text is shown.
        await page.locator('[data-editor-open]').waitFor({ state: 'visible', timeout: 10000 });
        await page.evaluate(() => { window.notReloaded = true; });
        let loads = 0;
        page.on('load', () => { loads += 1; });

        fs.writeFileSync(captionFile, 'Tide at dusk\nThe sea comes back in the evening.\n');
        await program.update();

        await eventually(() => loads > 0, { timeout: 15000, message: 'page reload' });
        await page.waitForLoadState('load');
        assert.equal(await page.evaluate(() => window.notReloaded), undefined);
        assert.match(page.url(), /\/start_here\/captions_and_tags\/index\.html$/);
        assert.equal((await tide.locator('.caption-title').textContent()).trim(), 'Tide at dusk');

        // The new caption is what the visitor sees: on hover, and in the viewer.
        await tide.hover();
        await eventually(async () => (await tide.locator('.gallery-caption').evaluate((el) => getComputedStyle(el).opacity)) === '1', {
            message: 'caption shown on hover',
        });
        await tide.locator('.gallery-link').click();
        const viewer = page.locator('dialog.lightbox .lb-caption');
        await viewer.waitFor({ state: 'visible' });
        assert.match((await viewer.textContent()).trim(), /^Tide at dusk\s*The sea comes back in the evening\./);
        await page.keyboard.press('Escape');

        // Only one reload: the page settles once the news has been taken.
        const settled = loads;
        await page.waitForTimeout(3000);
        assert.equal(loads, settled);
        assert.deepEqual(errors, []);
        await page.close();
    });

    test('the page offers an update when the archive changes, and the update reloads it', async () => {
        const captionFile = path.join(program.archiveDir, '02 # Gallery', '03 # A single picture', 'Horizon.jpg.txt');
        const page = await browser.newPage();
        const errors = watchErrors(page);
        await page.goto(program.url('archive', 'gallery', 'a_single_picture', 'index.html'));
        const title = page.locator('.feature .caption-title');
        assert.notEqual((await title.textContent()).trim(), 'Horizon at night');
        await page.locator('[data-editor-open]').waitFor({ state: 'visible', timeout: 10000 });
        let loads = 0;
        page.on('load', () => { loads += 1; });

        const mark = program.output.length;
        fs.writeFileSync(captionFile, 'Horizon at night\n');
        // The watcher looks every 4 seconds; the page asks every 2.
        await program.waitFor('The Archive has been modified', { from: mark, timeout: 15000 });
        const notice = page.locator('.vt-notice');
        await notice.getByText('The archive has changed.').waitFor({ timeout: 10000 });
        assert.equal(loads, 0);
        await notice.getByRole('button', { name: 'Update the site' }).click();

        await eventually(() => loads > 0, { timeout: 60000, message: 'page reload after the update' });
        await page.waitForLoadState('load');
        assert.equal((await title.textContent()).trim(), 'Horizon at night');
        assert.ok(program.output.indexOf(" Update 'Tutorial' changes\n", mark) >= 0, program.output.slice(mark));
        await page.waitForTimeout(2500);
        assert.ok(await notice.isHidden());
        assert.equal(loads, 1);
        assert.deepEqual(errors, []);
        await page.close();
    });

    test('the editor loads, saves and removes the page text in the archive', async () => {
        const textFile = path.join(program.archiveDir, '01 # Start here', '04 # Page texts and menus', '[text].html');
        const original = fs.readFileSync(textFile, 'utf8');
        const mark = program.output.length;
        assert.match(original, /<h2>The text of a page<\/h2>/);

        const page = await browser.newPage();
        const errors = watchErrors(page);
        page.on('dialog', (d) => d.accept());
        await page.goto(program.url('archive', 'start_here', 'page_texts_and_menus', 'index.html'));
        const body = page.locator('[data-text-body]');
        const openBtn = page.locator('[data-editor-open]');
        await openBtn.waitFor({ state: 'visible', timeout: 10000 });
        // The text shown is the file's text, folder path filled in at the first start.
        await body.getByRole('heading', { name: 'The text of a page' }).waitFor();
        assert.match(await body.textContent(), /vantorelWorks\/Archives\/Tutorial\/01 # Start here\/04 # Page texts and menus/);
        assert.equal((await openBtn.textContent()).trim(), 'Edit text');

        // Change the text in the editor as a user does and save it.
        await openBtn.click();
        const area = page.locator('[data-editor-area]');
        await area.waitFor({ state: 'visible' });
        assert.ok(await body.isHidden());
        await area.getByText('Special files at the root of the archive').waitFor();
        await area.click();
        await page.keyboard.press('Control+End');
        await page.keyboard.press('Enter');
        await page.keyboard.type('Written by the browser test.');
        await page.locator('[data-editor-save]').click();
        await page.locator('[data-editor-note]').getByText(/Saved at/).waitFor();

        const saved = fs.readFileSync(textFile, 'utf8');
        assert.notEqual(saved, original);
        assert.match(saved, /<p>Written by the browser test\.<\/p>\n$/);
        assert.match(saved, /<h2>The text of a page<\/h2>/);
        assert.ok(await page.locator('[data-text-editor]').isHidden());
        await body.getByText('Written by the browser test.').waitFor();

        // Reloading shows the saved text, read back through the service.
        await page.reload();
        await body.getByText('Written by the browser test.').waitFor({ timeout: 10000 });

        // The HTML mode edits the code itself.
        await openBtn.click();
        await page.locator('[data-editor-mode]').click();
        const source = page.locator('[data-editor-source]');
        await source.waitFor({ state: 'visible' });
        await source.fill('<p>Only <strong>this</strong> now.</p>');
        await page.keyboard.press('Control+s');
        await page.locator('[data-editor-note]').getByText(/Saved at/).waitFor();
        assert.equal(fs.readFileSync(textFile, 'utf8'), '<p>Only <strong>this</strong> now.</p>');
        assert.equal((await body.innerHTML()).trim(), '<p>Only <strong>this</strong> now.</p>');

        // Emptying the text and saving removes the file.
        await openBtn.click();
        await area.waitFor({ state: 'visible' });
        await area.click();
        await page.keyboard.press('Control+a');
        await page.keyboard.press('Delete');
        await page.locator('[data-editor-save]').click();
        await page.locator('[data-editor-note]').getByText(/Text removed at/).waitFor();
        assert.equal(fs.existsSync(textFile), false);
        assert.equal((await body.textContent()).trim(), '');
        assert.equal((await openBtn.textContent()).trim(), 'Add a text to this page');

        // The saves are the program's own: they are not taken for a change.
        await page.waitForTimeout(5000);
        assert.equal(program.output.slice(mark).includes('The Archive has been modified'), false);
        assert.deepEqual(errors, []);
        await page.close();
    });
});
