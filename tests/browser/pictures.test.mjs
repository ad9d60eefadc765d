// Pictures of the default theme at several sizes, as WebP with a JPEG/PNG
// fallback: the tutorial site built by the real program, served over HTTP on
// loopback and loaded in Chromium on a phone (390x844, DPR 3 and 1) and a
// desktop (1280x900, DPR 1). The browser must fetch a file that covers the
// device pixels a picture is drawn on, and no larger one than that.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { Program, launchBrowser, watchErrors } from './program.mjs';
import { serveFolder } from './static_server.mjs';

const HOME = 'index.html';
const FRACTALS = 'archive/gallery/studies_fractals/index.html';
const ONE_PICTURE = 'archive/gallery/a_single_picture/index.html';
const GALLERY = 'archive/gallery/index.html';
const START = 'archive/start_here/index.html';
const MEDIA = 'archive/media/index.html';
// Every page of the tutorial that shows pictures of the templates.
const PICTURE_PAGES = [
    HOME,
    START,
    GALLERY,
    MEDIA,
    FRACTALS,
    ONE_PICTURE,
    'archive/gallery/studies_colour_fields/index.html',
    'archive/start_here/your_archive/index.html',
    'archive/start_here/names_and_order/index.html',
    'archive/start_here/captions_and_tags/index.html',
    'archive/start_here/live_preview_and_release/index.html',
];

const PHONE = { viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true };
const VIEWS = {
    'phone @3': { ...PHONE, deviceScaleFactor: 3 },
    'phone @1': { ...PHONE, deviceScaleFactor: 1 },
    'desktop @1': { viewport: { width: 1280, height: 900 }, deviceScaleFactor: 1 },
};

const TYPES = { '.webp': 'image/webp', '.jpg': 'image/jpeg', '.png': 'image/png', '.gif': 'image/gif', '.svg': 'image/svg+xml' };
// The first bytes of each kind of file.
const MAGIC = {
    'image/webp': (b) => b.subarray(0, 4).toString('latin1') === 'RIFF' && b.subarray(8, 12).toString('latin1') === 'WEBP',
    'image/jpeg': (b) => b[0] === 0xff && b[1] === 0xd8 && b[2] === 0xff,
    'image/png': (b) => b.subarray(0, 8).equals(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])),
    'image/gif': (b) => b.subarray(0, 4).toString('latin1') === 'GIF8',
    'image/svg+xml': (b) => /<svg[\s>]/.test(b.toString('utf8')),
};

// The candidates of a srcset: [{ url, width }] (width null without a "w").
function candidates(srcset) {
    return (srcset || '')
        .split(',')
        .map((c) => c.trim())
        .filter(Boolean)
        .map((c) => {
            const [url, descriptor, ...rest] = c.split(/\s+/);
            assert.equal(rest.length, 0, `srcset candidate "${c}"`);
            const m = descriptor ? /^(\d+)w$/.exec(descriptor) : null;
            assert.ok(!descriptor || m, `descriptor of "${c}"`);
            return { url, width: m ? Number(m[1]) : null };
        });
}

function typeOf(url) {
    return TYPES[/\.[a-z]+$/i.exec(url)?.[0].toLowerCase()];
}

// Everything about the <picture> images of a page as shown now: the markup,
// the file the browser chose with its real pixel size (a plain image of the
// same file, since a srcset image reports a size scaled by its density), and
// the CSS size the picture is drawn at (its box without padding, fitted by
// object-fit).
function shownPictures(page) {
    return page.evaluate(async () => {
        const out = [];
        for (const img of document.querySelectorAll('picture img:not(.lb-img)')) {
            const source = img.parentElement.querySelector('source');
            const r = img.getBoundingClientRect();
            const cs = getComputedStyle(img);
            const px = (v) => parseFloat(v) || 0;
            const w = r.width - px(cs.paddingLeft) - px(cs.paddingRight);
            const h = r.height - px(cs.paddingTop) - px(cs.paddingBottom);
            const nw = img.naturalWidth;
            const nh = img.naturalHeight;
            const fit = { contain: Math.min(w / nw, h / nh), cover: Math.max(w / nw, h / nh) }[cs.objectFit];
            let file = { width: 0, height: 0 };
            if (img.currentSrc && !/\.svg$/i.test(img.currentSrc)) {
                const probe = new Image();
                probe.src = img.currentSrc;
                await probe.decode().catch(() => {});
                file = { width: probe.naturalWidth, height: probe.naturalHeight };
            }
            out.push({
                where: img.closest('.gallery-item, .feature, .home-figure, .project-card')?.className || '',
                src: img.getAttribute('src'),
                currentSrc: img.currentSrc,
                shown: r.width > 0 && r.height > 0 && img.complete && nw > 0,
                sourceType: source ? source.getAttribute('type') : null,
                sourceSrcset: source ? source.getAttribute('srcset') : null,
                imgSrcset: img.getAttribute('srcset'),
                drawnWidth: fit === undefined ? w : nw * fit,
                drawnHeight: fit === undefined ? h : nh * fit,
                dpr: window.devicePixelRatio,
                file,
            });
        }
        return out;
    });
}

// The candidates of the srcset the browser took the shown file from, with
// absolute URLs, smallest first, and the chosen one.
function chosen(pic, base) {
    for (const srcset of [pic.sourceSrcset, pic.imgSrcset]) {
        const list = candidates(srcset).map((c) => ({ ...c, href: new URL(c.url, base).href }));
        const at = list.findIndex((c) => c.href === pic.currentSrc);
        if (at >= 0) return { list, at, candidate: list[at] };
    }
    return null;
}

describe('pictures at several sizes', () => {
    let program;
    let server;
    const contexts = {};

    before(async () => {
        program = await Program.start();
        server = await serveFolder(program.buildDir);
        for (const [name, options] of Object.entries(VIEWS)) contexts[name] = await launchBrowser(options);
    });

    after(async () => {
        for (const context of Object.values(contexts)) await context.cleanup();
        if (server) await server.close();
        if (program) await program.stop();
    });

    // Opens a page of the site over HTTP, scrolls through it so that every
    // lazy picture loads, and waits for them. The pages are those of a local
    // build: their live-preview scripts, which talk to the program's service
    // only from pages opened from disk, are left out, as a release leaves them.
    async function open(view, file, prepare) {
        const page = await contexts[view].newPage();
        const errors = watchErrors(page);
        await page.route('**/theme/js/{service,editor}.js', (route) => route.fulfill({ contentType: 'text/javascript', body: '' }));
        if (prepare) await prepare(page);
        await page.goto(server.url + file);
        await page.evaluate(async () => {
            for (let y = 0; y < document.documentElement.scrollHeight; y += 300) {
                window.scrollTo(0, y);
                await new Promise((r) => setTimeout(r, 30));
            }
            window.scrollTo(0, 0);
        });
        await page.waitForFunction(() => [...document.images].every((img) => img.complete));
        return { page, errors };
    }

    test('gallery, one-picture, home and tile markup offer WebP and fallback files with sizes', async () => {
        // [page, selector, pictures, of which single files]: a picture has
        // WebP copies and JPEG/PNG files; a tile's preview that is no picture
        // (a video poster, a waveform, the theme's own tile) is one file.
        const cases = [
            [FRACTALS, '.gallery-grid .gallery-item', 5, 0],
            [ONE_PICTURE, '.gallery-one .feature', 1, 0],
            [HOME, '.home-figure', 1, 0],
            [GALLERY, '.project-card', 3, 0],
            [START, '.project-card', 6, 2],
            [MEDIA, '.project-card', 3, 3],
        ];
        for (const [file, selector, count, single] of cases) {
            const { page, errors } = await open('desktop @1', file);
            const items = await page.locator(selector).evaluateAll((list) =>
                list.map((item) => {
                    const img = item.querySelector('picture > img');
                    const source = img?.parentElement.querySelector('source');
                    const attr = (el, name) => (el ? el.getAttribute(name) : null);
                    return {
                        sourceFirst: !!source && source.nextElementSibling === img,
                        type: attr(source, 'type'),
                        srcset: attr(source, 'srcset'),
                        sizes: attr(source, 'sizes'),
                        src: attr(img, 'src'),
                        fallback: attr(img, 'srcset'),
                        imgSizes: attr(img, 'sizes'),
                        loading: attr(img, 'loading'),
                        decoding: attr(img, 'decoding'),
                        fetchpriority: attr(img, 'fetchpriority'),
                        width: Number(attr(img, 'width')),
                        height: Number(attr(img, 'height')),
                        link: attr(item.querySelector('a.gallery-link'), 'href'),
                    };
                }),
            );
            const name = `${file} ${selector}`;
            assert.equal(items.length, count, name);
            assert.equal(items.filter((it) => it.type !== 'image/webp').length, single, `${name}: single files`);
            for (const it of items) {
                const at = `${name} ${it.src}`;
                assert.ok(it.sourceFirst, `${at}: <picture> with <source> before <img>`);
                assert.ok(it.sizes && it.sizes === it.imgSizes, `${at}: sizes ${it.sizes} / ${it.imgSizes}`);
                assert.equal(it.decoding, 'async', at);
                if (file === HOME) {
                    assert.equal(it.fetchpriority, 'high', at);
                    assert.equal(it.loading, null, `${at}: the home figure loads at once`);
                } else {
                    assert.equal(it.loading, 'lazy', at);
                    assert.match(it.sizes, /^auto, /, at);
                }
                if (selector !== '.project-card') assert.ok(it.width > 0 && it.height > 0, `${at}: width ${it.width}, height ${it.height}`);
                if (it.type !== 'image/webp') {
                    // The file of the tile alone, whose type its name gives.
                    for (const srcset of [it.srcset, it.fallback]) {
                        assert.deepEqual(candidates(srcset).map((c) => c.url), [it.src], at);
                    }
                    assert.equal(it.type, typeOf(it.src), at);
                    continue;
                }
                assert.equal(it.type, 'image/webp', at);
                const webp = candidates(it.srcset);
                const fallback = candidates(it.fallback);
                assert.ok(webp.length >= 2, `${at}: ${it.srcset}`);
                for (const list of [webp, fallback]) {
                    for (const [i, c] of list.entries()) {
                        assert.ok(c.width > 0, `${at}: ${c.url} has no width`);
                        if (i > 0) assert.ok(c.width > list[i - 1].width, `${at}: not smallest first`);
                    }
                }
                assert.ok(webp.every((c) => typeOf(c.url) === 'image/webp'), `${at}: ${it.srcset}`);
                assert.ok(fallback.every((c) => ['image/jpeg', 'image/png'].includes(typeOf(c.url))), `${at}: ${it.fallback}`);
                // The <img> keeps the file it showed before, among its fallbacks.
                assert.ok(fallback.some((c) => c.url === it.src), `${at}: ${it.fallback}`);
                if (it.link) assert.equal(fallback.at(-1).url, it.link, `${at}: the largest fallback is the gallery picture`);
            }
            assert.deepEqual(errors, [], name);
            await page.close();
        }
    });

    test('every srcset candidate is served with its type and has the width its descriptor says', async () => {
        const { page, errors } = await open('desktop @1', HOME);
        // The candidates of every picture of the site, with the type the page
        // declares for them (the <source> type, or the type by name).
        const all = new Map();
        for (const file of PICTURE_PAGES) {
            await page.goto(server.url + file);
            const sets = await page.locator('picture:not(:has(.lb-img))').evaluateAll((pictures) =>
                pictures.flatMap((p) => {
                    const source = p.querySelector('source');
                    const img = p.querySelector('img');
                    return [
                        { srcset: source.getAttribute('srcset'), type: source.getAttribute('type') },
                        { srcset: img.getAttribute('srcset'), type: null },
                    ];
                }),
            );
            for (const { srcset, type } of sets) {
                for (const c of candidates(srcset)) {
                    const href = new URL(c.url, server.url + file).href;
                    all.set(href, { ...c, type: type && type !== 'image/webp' ? type : typeOf(c.url) });
                }
            }
        }
        const withWidth = [...all.values()].filter((c) => c.width !== null);
        assert.ok(withWidth.length >= 40, `${withWidth.length} candidates`);
        assert.ok([...all.values()].some((c) => c.type === 'image/webp'));

        const faults = [];
        for (const [href, c] of all) {
            const res = await fetch(href);
            const body = Buffer.from(await res.arrayBuffer());
            const type = res.headers.get('content-type');
            if (res.status !== 200) faults.push(`${href}: HTTP ${res.status}`);
            else if (type !== c.type) faults.push(`${href}: served as ${type}, declared ${c.type}`);
            else if (!MAGIC[type](body)) faults.push(`${href}: the file is no ${type}`);
            if (c.width === null || type === 'image/svg+xml') continue;
            const width = await page.evaluate(async (url) => {
                const probe = new Image();
                probe.src = url;
                await probe.decode();
                return probe.naturalWidth;
            }, href);
            if (Math.abs(width - c.width) > 2) faults.push(`${href}: ${width} pixels wide, said ${c.width}w`);
        }
        assert.deepEqual(faults, []);
        assert.deepEqual(errors, []);
        await page.close();
    });

    test('on a phone at DPR 3 every picture has the device pixels it is drawn on', async () => {
        const faults = [];
        let seen = 0;
        for (const file of PICTURE_PAGES) {
            const { page, errors } = await open('phone @3', file);
            for (const pic of await shownPictures(page)) {
                if (!pic.shown) continue;
                seen++;
                const choice = chosen(pic, page.url());
                const at = `${file} ${pic.currentSrc}`;
                if (!choice) {
                    faults.push(`${at}: not a srcset candidate`);
                    continue;
                }
                const needW = pic.drawnWidth * pic.dpr;
                const needH = pic.drawnHeight * pic.dpr;
                const largest = choice.at === choice.list.length - 1;
                if (!largest && (pic.file.width < needW - 2 || pic.file.height < needH - 2)) {
                    faults.push(`${at}: ${pic.file.width}x${pic.file.height} drawn on ${Math.round(needW)}x${Math.round(needH)} device pixels`);
                }
            }
            assert.deepEqual(errors, [], file);
            await page.close();
        }
        assert.ok(seen >= 15, `${seen} pictures`);
        assert.deepEqual(faults, []);
    });

    test('on a phone at DPR 1 the pictures are WebP files no wider than needed', async () => {
        const faults = [];
        let seen = 0;
        for (const file of PICTURE_PAGES) {
            const { page, errors } = await open('phone @1', file);
            for (const pic of await shownPictures(page)) {
                if (!pic.shown || pic.sourceType !== 'image/webp') continue;
                seen++;
                const at = `${file} ${pic.currentSrc}`;
                const choice = chosen(pic, page.url());
                if (!choice || !/\.webp$/.test(pic.currentSrc)) {
                    faults.push(`${at}: not one of the WebP files`);
                    continue;
                }
                const need = pic.drawnWidth * pic.dpr;
                // It covers the drawn width, and the next smaller file would not.
                if (choice.at < choice.list.length - 1 && pic.file.width < need - 2) faults.push(`${at}: ${pic.file.width} px for ${need.toFixed(1)}`);
                const smaller = choice.list[choice.at - 1];
                if (smaller && smaller.width >= need) faults.push(`${at}: ${smaller.url} (${smaller.width}w) would do for ${need.toFixed(1)} px`);
            }
            assert.deepEqual(errors, [], file);
            await page.close();
        }
        assert.ok(seen >= 15, `${seen} pictures`);
        assert.deepEqual(faults, []);
    });

    test('the sizes for browsers without "auto" are never narrower than the drawn picture, in every layout', async () => {
        const faults = [];
        let checked = 0;
        const { page, errors } = await open('desktop @1', HOME);
        for (const file of [HOME, FRACTALS, ONE_PICTURE, GALLERY, START]) {
            await page.setViewportSize({ width: 1280, height: 900 });
            await page.goto(server.url + file);
            // Every picture loads once, so that its shape is known at any width.
            await page.evaluate(() => document.querySelectorAll('img[loading="lazy"]').forEach((img) => { img.loading = 'eager'; }));
            await page.waitForFunction(() => [...document.images].every((img) => img.complete));
            for (const layout of ['default', 'dark', 'minimal']) {
                await page.evaluate(async (name) => {
                    const link = document.querySelector('link[href*="/css/layout/"]');
                    const href = link.getAttribute('href').replace(/[^/]+\.css$/, `${name}.css`);
                    if (link.getAttribute('href') === href) return;
                    await new Promise((resolve) => {
                        link.addEventListener('load', resolve, { once: true });
                        link.setAttribute('href', href);
                    });
                }, layout);
                for (const [width, height] of [[320, 640], [390, 844], [540, 900], [768, 1024], [990, 700], [1100, 800], [1280, 900], [1500, 900], [1920, 1080]]) {
                    await page.setViewportSize({ width, height });
                    const found = await page.evaluate(() => {
                        // The width the list after "auto" gives: the length of
                        // the first entry whose media condition matches.
                        const listWidth = (sizes) => {
                            const entries = [];
                            let depth = 0;
                            let cur = '';
                            for (const ch of sizes) {
                                if (ch === ',' && depth === 0) {
                                    entries.push(cur.trim());
                                    cur = '';
                                    continue;
                                }
                                if (ch === '(') depth++;
                                if (ch === ')') depth--;
                                cur += ch;
                            }
                            entries.push(cur.trim());
                            for (const entry of entries.filter((e) => e !== 'auto')) {
                                let length = entry;
                                if (entry.startsWith('(')) {
                                    let end = 0;
                                    for (let d = 0; end < entry.length; end++) {
                                        if (entry[end] === '(') d++;
                                        if (entry[end] === ')' && --d === 0) break;
                                    }
                                    if (!window.matchMedia(entry.slice(0, end + 1)).matches) continue;
                                    length = entry.slice(end + 1).trim();
                                }
                                if (!CSS.supports('width', length)) return `invalid "${length}"`;
                                const probe = document.createElement('div');
                                probe.style.cssText = `position:absolute;left:0;top:0;height:0;width:${length}`;
                                document.body.append(probe);
                                const w = probe.getBoundingClientRect().width;
                                probe.remove();
                                return w;
                            }
                            return window.innerWidth;
                        };
                        return [...document.querySelectorAll('picture img:not(.lb-img)')].map((img) => {
                            const r = img.getBoundingClientRect();
                            const cs = getComputedStyle(img);
                            const w = r.width - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight);
                            const h = r.height - parseFloat(cs.paddingTop) - parseFloat(cs.paddingBottom);
                            const a = img.naturalWidth / img.naturalHeight;
                            const drawn = { contain: Math.min(w, h * a), cover: Math.max(w, h * a) }[cs.objectFit] ?? w;
                            return { src: img.getAttribute('src'), drawn, sizes: listWidth(img.sizes), shown: r.width > 0 };
                        });
                    });
                    // A drawing (SVG) has no pixels to run short of.
                    for (const f of found.filter((x) => x.shown && !/\.svg$/i.test(x.src))) {
                        checked++;
                        // The shape of a file in whole pixels (240 high, say)
                        // may differ from the picture's by a pixel: 0.5%.
                        if (typeof f.sizes !== 'number' || f.sizes < f.drawn * 0.995 - 1) {
                            faults.push(`${file} ${layout} ${width}x${height} ${f.src}: drawn ${f.drawn.toFixed(1)}, sizes ${f.sizes}`);
                        }
                    }
                }
            }
        }
        assert.ok(checked >= 300, `${checked} pictures checked`);
        assert.deepEqual(faults, []);
        assert.deepEqual(errors, []);
        await page.close();
    });

    test('a browser without WebP gets the JPEG and PNG files', async () => {
        const webpAsked = [];
        // Pages without their <source> elements, as a browser that cannot
        // show WebP skips them; any WebP request is refused and noted.
        const prepare = async (page) => {
            await page.route('**/*.webp', (route) => {
                webpAsked.push(route.request().url());
                return route.abort();
            });
            await page.route('**/*.html', async (route) => {
                const response = await route.fetch();
                const body = (await response.text()).replace(/<source\b[^>]*>/g, '');
                await route.fulfill({ response, body });
            });
        };
        let seen = 0;
        for (const file of [HOME, GALLERY, FRACTALS, ONE_PICTURE]) {
            const { page, errors } = await open('phone @3', file, prepare);
            const pics = await shownPictures(page);
            assert.ok(pics.length > 0, file);
            for (const pic of pics) {
                assert.equal(pic.sourceSrcset, null, `${file}: a <source> is left`);
                assert.ok(pic.shown, `${file} ${pic.src} is not shown`);
                const choice = chosen(pic, page.url());
                assert.ok(choice, `${file}: ${pic.currentSrc} is not among ${pic.imgSrcset}`);
                assert.match(pic.currentSrc, /\.(jpg|png)$/, file);
                seen++;
            }
            assert.deepEqual(errors, [], file);
            await page.close();
        }
        assert.ok(seen >= 8, `${seen} pictures`);
        assert.deepEqual(webpAsked, []);
    });

    test('the picture viewer shows the smallest file that covers the screen', async () => {
        for (const view of ['phone @3', 'desktop @1']) {
            const requested = [];
            const { page, errors } = await open(view, FRACTALS, async (p) => {
                p.on('request', (r) => {
                    if (r.resourceType() === 'image') requested.push(r.url());
                });
            });
            const hrefs = await page.locator('.gallery-grid .gallery-link').evaluateAll((as) => as.map((a) => a.getAttribute('href')));
            await page.locator('.gallery-grid .gallery-link').first().click();
            const box = page.locator('dialog.lightbox');
            await box.waitFor({ state: 'visible' });
            for (const [n, key] of [[0, null], [1, 'ArrowRight'], [4, 'End']]) {
                if (key) await page.keyboard.press(key);
                await page.waitForFunction(
                    (href) => {
                        const img = document.querySelector('.lb-img');
                        return img.getAttribute('src') === href &&
                            img.complete && img.naturalWidth > 0 && !img.classList.contains('is-loading');
                    },
                    hrefs[n],
                );
                const shown = await page.evaluate(async () => {
                    const img = document.querySelector('.lb-img');
                    const probe = new Image();
                    probe.src = img.currentSrc;
                    await probe.decode();
                    const r = img.getBoundingClientRect();
                    return {
                        currentSrc: img.currentSrc,
                        srcset: img.parentElement.querySelector('source').getAttribute('srcset'),
                        drawn: r.width * window.devicePixelRatio,
                        width: probe.naturalWidth,
                    };
                });
                const at = `${view}, picture ${n + 1}: ${shown.currentSrc}`;
                const list = candidates(shown.srcset).map((c) => new URL(c.url, page.url()).href);
                const i = list.indexOf(shown.currentSrc);
                assert.ok(i >= 0 && /\.webp$/.test(shown.currentSrc), `${at} is not among ${shown.srcset}`);
                if (i < list.length - 1) assert.ok(shown.width >= shown.drawn - 2, `${at}: ${shown.width} px drawn on ${shown.drawn}`);
                if (i > 0) assert.ok(candidates(shown.srcset)[i - 1].width < shown.drawn, `${at}: a smaller file covers ${shown.drawn}`);
            }
            // Neither the viewer nor its preloading asked for the JPEG files
            // that the WebP copies stand in for.
            assert.deepEqual(requested.filter((u) => /\/image\/(gallery|thumbnail)\//.test(u)), []);
            await page.keyboard.press('Escape');
            await box.waitFor({ state: 'hidden' });
            assert.deepEqual(errors, [], view);
            await page.close();
        }
    });
});
