// Pages of folders with unusual names: a section "Notes <" holding a project
// "script><img src=x onerror=alert(1)>" joins into a text file path that
// would close the raw-text element of the service block. The page keeps the
// element whole, runs no handler of the name, and its editor still loads and
// saves the project's text. A text that the service cannot save shows why.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { pathToFileURL } from 'node:url';
import { Program, launchBrowser, watchErrors } from './program.mjs';

const SECTION = '09 # Notes <';
const PROJECT = 'script><img src=x onerror=alert(1)>';

// The project page built for PROJECT: the page below the site folder whose
// title names it.
function projectPage(siteDir) {
    const title = 'script&gt;&lt;img src=x onerror=alert(1)&gt;';
    const stack = [siteDir];
    while (stack.length) {
        const dir = stack.pop();
        for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
            const p = path.join(dir, e.name);
            if (e.isDirectory()) stack.push(p);
            else if (e.name === 'index.html' && fs.readFileSync(p, 'utf8').includes(`<title>${title}`)) return p;
        }
    }
    return '';
}

// Sets or clears the immutable attribute; false when the system refuses.
function immutable(file, on) {
    try {
        execFileSync('chattr', [on ? '+i' : '-i', file], { stdio: 'ignore' });
        return true;
    } catch {
        return false;
    }
}

describe('unusual folder names in the service block', () => {
    let program;
    let browser;
    let textFile;
    let pageUrl;

    before(async () => {
        program = await Program.start();
        const projectDir = path.join(program.archiveDir, SECTION, PROJECT);
        fs.mkdirSync(projectDir, { recursive: true });
        textFile = path.join(projectDir, '[text].html');
        fs.writeFileSync(textFile, '<p>Text of a strange name.</p>');
        await program.update();
        const file = projectPage(program.siteDir);
        assert.ok(file, 'no page for the project');
        pageUrl = pathToFileURL(file).href;
        browser = await launchBrowser();
    });

    after(async () => {
        if (textFile) immutable(path.dirname(textFile), false);
        if (browser) await browser.cleanup();
        if (program) await program.stop();
    });

    test('the path does not end its element, no handler runs, and the editor saves', async () => {
        const page = await browser.newPage();
        const errors = watchErrors(page);
        const dialogs = [];
        page.on('dialog', (d) => { dialogs.push(d.message()); d.dismiss(); });
        await page.goto(pageUrl);
        const body = page.locator('[data-text-body]');
        const openBtn = page.locator('[data-editor-open]');
        await openBtn.waitFor({ state: 'visible', timeout: 10000 });
        // Loaded through the real path, read back from the element.
        await body.getByText('Text of a strange name.').waitFor();
        // The live preview may reload the page once the watcher has seen the
        // test's own changes: a look that a reload cuts short is taken again.
        const look = async (fn) => {
            for (let attempt = 0; ; attempt++) {
                try {
                    return await fn();
                } catch (e) {
                    if (attempt >= 4 || !/context was destroyed|navigation/i.test(String(e))) throw e;
                    await page.waitForLoadState('load');
                }
            }
        };
        assert.equal(await look(() => page.locator('img[src="x"]').count()), 0);
        assert.equal(
            await look(() => page.locator('script[data-service="text-file"]')
                .evaluate((el) => el.textContent.includes('</script'))),
            false,
        );

        // A reload between opening the editor and choosing its mode closes
        // it again: the editor is opened anew.
        for (let attempt = 0; ; attempt++) {
            await openBtn.click();
            try {
                await page.locator('[data-editor-mode]').click({ timeout: 5000 });
                break;
            } catch (e) {
                if (attempt >= 3) throw e;
                await page.waitForLoadState('load');
            }
        }
        await page.locator('[data-editor-source]').fill('<p>Saved under a strange name.</p>');
        await page.locator('[data-editor-save]').click();
        await page.locator('[data-editor-note]').getByText(/Saved at/).waitFor();
        assert.equal(fs.readFileSync(textFile, 'utf8'), '<p>Saved under a strange name.</p>');
        assert.deepEqual(dialogs, []);
        assert.deepEqual(errors, []);
        await page.close();
    });

    test('a text that cannot be saved shows the reason and stays in the editor', async (t) => {
        const before = fs.readFileSync(textFile, 'utf8');
        if (!immutable(textFile, true) || !immutable(path.dirname(textFile), true)) {
            immutable(textFile, false);
            t.skip('the system does not let this test make a folder unchangeable');
            return;
        }
        try {
            const page = await browser.newPage();
            await page.goto(pageUrl);
            const openBtn = page.locator('[data-editor-open]');
            await openBtn.waitFor({ state: 'visible', timeout: 10000 });
            await openBtn.click();
            await page.locator('[data-editor-mode]').click();
            await page.locator('[data-editor-source]').fill('<p>Not to be kept.</p>');
            await page.locator('[data-editor-save]').click();
            const status = page.locator('[data-editor-status]');
            await status.getByText(/^Not saved: open .*\[text\]\.html: operation not permitted\. Your text is kept in the editor\.$/).waitFor();
            assert.ok(await page.locator('[data-text-editor]').isVisible());
            assert.equal(await page.locator('[data-editor-source]').inputValue(), '<p>Not to be kept.</p>');
            assert.equal(fs.readFileSync(textFile, 'utf8'), before);
            await page.close();
        } finally {
            immutable(path.dirname(textFile), false);
            immutable(textFile, false);
        }
    });
});
