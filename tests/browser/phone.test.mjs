// The default theme on a phone (390x844, touch, no hover) beside a desktop
// with a mouse: gallery captions, the sideways row of projects, section
// tiles that show whole pictures, and the picture viewer driven by swipes.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { axeViolations } from './checks.mjs';
import { Program, eventually, launchBrowser, watchErrors } from './program.mjs';

// Screenshots are taken only when this names a folder (never the repository).
const SHOTS = process.env.VANTOREL_SHOTS || '';

const FRACTALS = ['archive', 'gallery', 'studies_fractals', 'index.html'];
const PHONE = { viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true };
const DESKTOP = { viewport: { width: 1280, height: 900 } };

describe('default theme on a phone', () => {
    let program;
    let phone;
    let desktop;

    before(async () => {
        program = await Program.start();
        phone = await launchBrowser(PHONE);
        desktop = await launchBrowser(DESKTOP);
    });

    after(async () => {
        if (phone) await phone.cleanup();
        if (desktop) await desktop.cleanup();
        if (program) await program.stop();
    });

    // Opens a page of the site, lets every lazy picture load, and scrolls back.
    async function open(context, parts) {
        const page = await context.newPage();
        const errors = watchErrors(page);
        await page.goto(program.url(...parts));
        await page.evaluate(async () => {
            for (let y = 0; y < document.documentElement.scrollHeight; y += 300) {
                window.scrollTo(0, y);
                await new Promise((r) => setTimeout(r, 30));
            }
            window.scrollTo(0, 0);
        });
        await page.waitForFunction(() =>
            [...document.images].filter((img) => img.getAttribute('src')).every((img) => img.complete && img.naturalWidth > 0),
        );
        return { page, errors };
    }

    // A screenshot of the whole page. Playwright's full-page screenshot drops
    // the touch emulation for a moment, which brings hover styles back, so
    // the viewport is made as tall as the page instead.
    async function shot(page, name) {
        if (!SHOTS) return;
        fs.mkdirSync(SHOTS, { recursive: true });
        const { width, height } = page.viewportSize();
        const full = await page.evaluate(() => document.documentElement.scrollHeight);
        await page.setViewportSize({ width, height: full });
        await page.waitForTimeout(400);
        await page.screenshot({ path: path.join(SHOTS, `${name}.png`) });
        await page.setViewportSize({ width, height });
    }

    test('gallery captions sit under their pictures on touch screens and show on hover with a mouse', async () => {
        const titles = ['Spiral', 'Branches', 'Seahorse valley', 'Bulb', 'Island'];
        // Where each caption is and whether it can be seen, picture by picture.
        const captions = (page) =>
            page.locator('.gallery-grid .gallery-item').evaluateAll((items) =>
                items.map((item) => {
                    const img = item.querySelector('img').getBoundingClientRect();
                    const cap = item.querySelector('.gallery-caption');
                    const box = cap.getBoundingClientRect();
                    return {
                        title: cap.querySelector('.caption-title').textContent.trim(),
                        shown: Number(getComputedStyle(cap).opacity) === 1 && cap.checkVisibility(),
                        under: box.top >= img.bottom - 0.5 && box.height > 0,
                        over: box.top < img.bottom && box.bottom > img.top,
                    };
                }),
            );

        for (const [device, context] of [['phone', phone], ['desktop', desktop]]) {
            const { page, errors } = await open(context, FRACTALS);
            const touch = await page.evaluate(() => window.matchMedia('(hover: none)').matches);
            assert.equal(touch, device === 'phone', `${device}: (hover: none) is ${touch}`);

            // The thumbnails keep what makes them light: lazy, async, sized.
            const imgs = await page.locator('.gallery-grid img').evaluateAll((list) =>
                list.map((img) => [img.loading, img.decoding, img.getAttribute('width'), img.getAttribute('height')]),
            );
            assert.equal(imgs.length, 5);
            for (const [loading, decoding, w, h] of imgs) {
                assert.deepEqual([loading, decoding], ['lazy', 'async']);
                assert.ok(Number(w) > 0 && Number(h) > 0, `width ${w}, height ${h}`);
            }

            const before = await captions(page);
            assert.deepEqual(before.map((c) => c.title), titles);
            if (device === 'phone') {
                await shot(page, 'phone-gallery-captions');
                for (const c of before) assert.ok(c.shown && c.under, `${c.title}: ${JSON.stringify(c)}`);
            } else {
                for (const c of before) assert.ok(!c.shown, `${c.title} shows without hover`);
                // Hovering a picture shows its caption over it.
                await page.locator('.gallery-grid .gallery-link').nth(1).hover();
                const hovered = await eventually(async () => {
                    const now = await captions(page);
                    return now[1].shown ? now : null;
                }, { timeout: 3000, message: 'caption shown on hover' });
                assert.ok(hovered[1].over, JSON.stringify(hovered[1]));
                assert.ok(!hovered[0].shown);
            }
            assert.deepEqual(errors, []);
            await page.close();
        }
    });

    test('the row of projects on a phone fades on the side that has more, and shows the current project', async () => {
        // Where the row stands: its fade mark, its mask, whether it scrolls,
        // and whether the current project's button lies wholly in view.
        const row = (page) =>
            page.locator('.sidenav-list').evaluate((list) => {
                const box = list.getBoundingClientRect();
                const current = list.querySelector('a.selected');
                const r = current ? current.getBoundingClientRect() : null;
                return {
                    more: list.getAttribute('data-more'),
                    mask: getComputedStyle(list).maskImage,
                    scrolls: list.scrollWidth > list.clientWidth,
                    currentInView: r ? r.left >= box.left - 0.5 && r.right <= box.right + 0.5 : null,
                };
            });
        const scrollRow = (page, where) =>
            page.locator('.sidenav-list').evaluate((list, to) => {
                list.scrollLeft = to === 'end' ? list.scrollWidth : 0;
            }, where);

        const cases = [
            // [context, page, mark on load, mark at the end, mark at the start]
            [phone, ['archive', 'start_here', 'your_archive', 'index.html'], 'end', 'start', 'end'],
            [phone, ['archive', 'start_here', 'notes_for_later', 'index.html'], 'start', 'start', 'end'],
            [phone, ['archive', 'start_here', 'page_texts_and_menus', 'index.html'], 'both', 'start', 'end'],
            [phone, ['archive', 'start_here', 'index.html'], 'end', 'start', 'end'],
            // A row that fits, and the desktop's list, have nothing to hint at.
            [phone, ['archive', 'media', 'index.html'], null, null, null],
            [desktop, ['archive', 'start_here', 'notes_for_later', 'index.html'], null, null, null],
        ];
        for (const [context, parts, onLoad, atEnd, atStart] of cases) {
            const name = `${context === phone ? 'phone' : 'desktop'} ${parts.join('/')}`;
            const { page, errors } = await open(context, parts);
            const now = await row(page);
            assert.equal(now.scrolls, onLoad !== null, `${name}: scrolls`);
            assert.equal(now.more, onLoad, `${name}: on load`);
            if (now.scrolls && now.currentInView !== null) assert.ok(now.currentInView, `${name}: the current project is out of view`);
            if (onLoad === null) {
                assert.equal(now.mask, 'none', name);
            } else {
                assert.match(now.mask, /linear-gradient/, name);
                if (parts.includes('notes_for_later')) await shot(page, 'phone-project-row');
            }
            await scrollRow(page, 'end');
            await eventually(async () => (await row(page)).more === atEnd, { timeout: 2000, message: `${name}: at the end` });
            await scrollRow(page, 'start');
            await eventually(async () => (await row(page)).more === atStart, { timeout: 2000, message: `${name}: at the start` });
            assert.deepEqual(errors, []);
            await page.close();
        }
    });

    test('section tiles show the whole picture, whatever its shape', async () => {
        // How much of each preview its tile cuts off, in CSS pixels, from the
        // picture's own size, the tile, and the image's object-fit and padding.
        const cuts = (page) =>
            page.locator('.project-card').evaluateAll((cards) =>
                cards.map((card) => {
                    const media = card.querySelector('.project-card-media').getBoundingClientRect();
                    const img = card.querySelector('img');
                    const cs = getComputedStyle(img);
                    const px = (v) => parseFloat(v) || 0;
                    const w = img.clientWidth - px(cs.paddingLeft) - px(cs.paddingRight);
                    const h = img.clientHeight - px(cs.paddingTop) - px(cs.paddingBottom);
                    const fit = { contain: Math.min, cover: Math.max }[cs.objectFit];
                    const scale = fit ? fit(w / img.naturalWidth, h / img.naturalHeight) : 1;
                    return {
                        title: card.querySelector('.project-card-title').textContent.trim(),
                        src: img.getAttribute('src'),
                        cut: Math.max(0, img.naturalWidth * scale - w, img.naturalHeight * scale - h),
                        outside: img.getBoundingClientRect().width > media.width + 0.5,
                    };
                }),
            );
        for (const [device, context] of [['phone', phone], ['desktop', desktop]]) {
            // Pictures of text (a diagram, a table, a screen) and photos.
            for (const section of ['start_here', 'gallery']) {
                const { page, errors } = await open(context, ['archive', section, 'index.html']);
                const tiles = await cuts(page);
                assert.ok(tiles.length >= 3, `${section}: ${tiles.length} tiles`);
                for (const t of tiles) {
                    // The theme's own placeholder is drawn to fill its tile.
                    if (t.src.endsWith('/theme/img/sectionitem.svg')) continue;
                    assert.ok(t.cut < 1 && !t.outside, `${device} ${section} "${t.title}" loses ${t.cut.toFixed(1)} px`);
                }
                await shot(page, `${device}-section-${section}`);
                assert.deepEqual(errors, []);
                await page.close();
            }
        }
    });

    test('on a phone the picture viewer opens with a tap, follows swipes and keys, and closes', async () => {
        const { page, errors } = await open(phone, FRACTALS);
        const cdp = await phone.newCDPSession(page);
        const swipe = async (fromX, toX, y) => {
            await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: fromX, y }] });
            for (let i = 1; i <= 8; i++) {
                const x = fromX + ((toX - fromX) * i) / 8;
                await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [{ x, y }] });
            }
            await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
        };
        await page.locator('.gallery-grid .gallery-link').first().tap();
        const box = page.locator('dialog.lightbox');
        await box.waitFor({ state: 'visible' });
        const counter = box.locator('.lb-counter');
        const at = async (text) =>
            eventually(async () => (await counter.textContent()).trim() === text, { timeout: 3000, message: `counter ${text}` });
        await at('1 / 5');

        const stage = await box.locator('.lb-stage').boundingBox();
        const y = stage.y + stage.height / 2;
        await swipe(300, 80, y); // to the left: the next picture
        await at('2 / 5');
        await swipe(300, 80, y);
        await at('3 / 5');
        await swipe(80, 300, y); // to the right: back
        await at('2 / 5');
        await page.keyboard.press('ArrowRight');
        await at('3 / 5');
        await page.keyboard.press('Home');
        await at('1 / 5');
        await page.keyboard.press('Escape');
        await box.waitFor({ state: 'hidden' });
        assert.deepEqual(errors, []);
        await page.close();
    });

    test('axe-core finds no violation in the phone views', async () => {
        const found = {};
        const views = [
            ['gallery', FRACTALS],
            ['project row', ['archive', 'start_here', 'notes_for_later', 'index.html']],
            ['section tiles', ['archive', 'start_here', 'index.html']],
            ['picture viewer', FRACTALS, async (page) => {
                await page.locator('.gallery-grid .gallery-link').nth(2).tap();
                await page.locator('dialog.lightbox .lb-img').waitFor({ state: 'visible' });
            }],
        ];
        for (const [name, parts, act] of views) {
            const { page } = await open(phone, parts);
            await page.locator('[data-editor-open]').waitFor({ state: 'visible' });
            if (act) await act(page);
            const violations = await axeViolations(page);
            if (violations.length) found[name] = violations;
            await page.close();
        }
        assert.deepEqual(found, {});
    });
});
