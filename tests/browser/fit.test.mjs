// How pictures fit the window, in each layout of the default theme, on the
// screens of desktops and phones (upright and turned): the picture viewer
// keeps its picture inside the stage and off the caption, and the home figure
// shows its whole picture, never cropped and never taller than the window.
// The site is a small archive built by the real program from generated
// pictures of known shapes, served over HTTP on loopback without its
// live-preview scripts (as a release leaves them out), in Chromium.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Program, launchBrowser, watchErrors } from './program.mjs';
import { serveFolder } from './static_server.mjs';

const PHONE = { isMobile: true, hasTouch: true, deviceScaleFactor: 3 };
const SCREENS = {
    'desktop 1440x900': { viewport: { width: 1440, height: 900 } },
    'desktop 1280x720': { viewport: { width: 1280, height: 720 } },
    'phone 390x844': { viewport: { width: 390, height: 844 }, ...PHONE },
    'phone turned 844x390': { viewport: { width: 844, height: 390 }, ...PHONE },
};
const LAYOUTS = ['default', 'dark', 'minimal'];

// The gallery: [file, width, height, title, description].
const PICTURES = [
    ['01 Wide.jpg', 1600, 1200, 'Wide field', 'A landscape picture, whose caption stays readable under it.'],
    ['02 Tall.jpg', 800, 2000, 'Tall tower', 'A picture much higher than wide, limited by the height of the window.'],
];
const GALLERY = 'archive/pictures/shapes/index.html';

// The home figures shown in turn, [name, width, height], on these screens.
const HOME_FIGURES = [
    ['landscape 4:3', 1600, 1200],
    ['portrait 3:4', 1200, 1600],
];
const HOME_SCREENS = ['desktop 1440x900', 'phone 390x844'];
const HOME_FILE = 'Home figure.jpg';

// Writes a JPEG test pattern of the given size.
function writePicture(file, width, height) {
    execFileSync('ffmpeg', ['-v', 'error', '-f', 'lavfi', '-i', `testsrc2=size=${width}x${height}`, '-frames:v', '1', '-q:v', '4', '-y', file]);
}

// A new page of `context` at `file` of the site, without the live-preview
// scripts, which would reload it when the program rebuilds the site.
async function open(context, server, file) {
    const page = await context.newPage();
    const errors = watchErrors(page);
    await page.route('**/theme/js/{service,editor}.js', (route) => route.fulfill({ contentType: 'text/javascript', body: '' }));
    await page.goto(server.url + file);
    return { page, errors };
}

// Loads the style sheet of another layout in place of the page's own.
async function useLayout(page, name) {
    await page.evaluate(async (layout) => {
        const link = document.querySelector('link[href*="/css/layout/"]');
        const href = link.getAttribute('href').replace(/[^/]+\.css$/, `${layout}.css`);
        if (link.getAttribute('href') === href) return;
        await new Promise((resolve, reject) => {
            link.addEventListener('load', resolve, { once: true });
            link.addEventListener('error', () => reject(new Error(`no layout ${layout}`)), { once: true });
            link.setAttribute('href', href);
        });
    }, name);
}

// Two frames, so that layout and paint follow the last change.
function settle(page) {
    return page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

function inside(inner, outer, slack = 0.5) {
    return (
        inner.left >= outer.left - slack &&
        inner.top >= outer.top - slack &&
        inner.right <= outer.right + slack &&
        inner.bottom <= outer.bottom + slack
    );
}

function overlap(a, b, slack = 0.5) {
    return a.left < b.right - slack && b.left < a.right - slack && a.top < b.bottom - slack && b.top < a.bottom - slack;
}

function box(r) {
    return `${r.left.toFixed(1)},${r.top.toFixed(1)} to ${r.right.toFixed(1)},${r.bottom.toFixed(1)}`;
}

describe('pictures fitted to the window', () => {
    let program;
    let server;
    let source;

    before(async () => {
        source = fs.mkdtempSync(path.join(os.tmpdir(), 'vantorel-fit-'));
        const project = path.join(source, '01 # Pictures', '01 # Shapes');
        fs.mkdirSync(project, { recursive: true });
        for (const [file, width, height, title, description] of PICTURES) {
            writePicture(path.join(project, file), width, height);
            fs.writeFileSync(path.join(project, `${file}.txt`), `${title}\n${description}\n`);
        }
        const [, width, height] = HOME_FIGURES[0];
        writePicture(path.join(source, HOME_FILE), width, height);
        fs.writeFileSync(path.join(source, `${HOME_FILE}.txt`), 'Test pattern\nThe figure of the home page, with its caption under it.\n');
        program = await Program.start({ archiveName: 'Fit', archiveFrom: source });
        server = await serveFolder(program.buildDir);
    });

    after(async () => {
        if (server) await server.close();
        if (program) await program.stop();
        if (source) fs.rmSync(source, { recursive: true, force: true });
    });

    // Where the open viewer draws its picture and caption: the stage's area
    // (its box less padding), the picture's box and the size it would have
    // if it filled that area without being enlarged past its own size, the
    // caption's box, and the caption's first line (the picture's title, up to
    // the first line break) with the element drawn at the middle of each of
    // its line boxes.
    function viewerGeometry(page) {
        return page.evaluate(() => {
            const dialog = document.querySelector('dialog.lightbox');
            const stage = dialog.querySelector('.lb-stage');
            const img = dialog.querySelector('.lb-img');
            const caption = dialog.querySelector('.lb-caption');
            const rect = (r) => ({ left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height });
            const px = (v) => parseFloat(v) || 0;
            const cs = getComputedStyle(stage);
            const s = stage.getBoundingClientRect();
            const area = {
                left: s.left + px(cs.paddingLeft),
                top: s.top + px(cs.paddingTop),
                right: s.right - px(cs.paddingRight),
                bottom: s.bottom - px(cs.paddingBottom),
            };
            area.width = area.right - area.left;
            area.height = area.bottom - area.top;
            const scale = Math.min(1, area.width / img.naturalWidth, area.height / img.naturalHeight);
            const title = document.createRange();
            title.setStart(caption, 0);
            const br = caption.querySelector('br');
            if (br) title.setEndBefore(br);
            else title.setEnd(caption, caption.childNodes.length);
            const lines = [...title.getClientRects()].filter((r) => r.width > 0 && r.height > 0).map((r) => {
                const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
                return { ...rect(r), hit: hit ? `${hit.tagName.toLowerCase()}.${hit.className}` : 'nothing', onCaption: !!hit && caption.contains(hit) };
            });
            return {
                area,
                picture: rect(img.getBoundingClientRect()),
                fitted: { width: img.naturalWidth * scale, height: img.naturalHeight * scale },
                caption: rect(caption.getBoundingClientRect()),
                title: title.toString().trim(),
                lines,
                view: { left: 0, top: 0, right: window.innerWidth, bottom: window.innerHeight },
            };
        });
    }

    test('the viewer keeps its picture inside the stage and off its caption, whose title shows', async () => {
        const faults = [];
        for (const [screen, options] of Object.entries(SCREENS)) {
            const context = await launchBrowser(options);
            try {
                for (const layout of LAYOUTS) {
                    const { page, errors } = await open(context, server, GALLERY);
                    await useLayout(page, layout);
                    for (const [i, [file, , , title]] of PICTURES.entries()) {
                        const at = `${screen} ${layout} ${file}`;
                        await page.locator('.gallery-grid .gallery-link').nth(i).click();
                        await page.locator('dialog.lightbox .lb-img:not(.is-loading)').waitFor({ state: 'visible' });
                        await page.waitForFunction(() => {
                            const img = document.querySelector('dialog.lightbox .lb-img');
                            return img.complete && img.naturalWidth > 0;
                        });
                        await settle(page);
                        const g = await viewerGeometry(page);
                        if (!inside(g.picture, g.area)) faults.push(`${at}: picture ${box(g.picture)} outside its area ${box(g.area)}`);
                        if (overlap(g.picture, g.caption)) faults.push(`${at}: picture ${box(g.picture)} over the caption ${box(g.caption)}`);
                        // As large as the area allows, in its own shape.
                        if (Math.abs(g.picture.width - g.fitted.width) > 1 || Math.abs(g.picture.height - g.fitted.height) > 1) {
                            faults.push(`${at}: picture ${g.picture.width.toFixed(1)}x${g.picture.height.toFixed(1)}, fitted ${g.fitted.width.toFixed(1)}x${g.fitted.height.toFixed(1)}`);
                        }
                        if (g.title !== title) faults.push(`${at}: caption title "${g.title}"`);
                        if (!g.lines.length) faults.push(`${at}: the title has no line box`);
                        for (const line of g.lines) {
                            if (!inside(line, g.view)) faults.push(`${at}: title line ${box(line)} outside the window`);
                            if (!inside(line, g.caption)) faults.push(`${at}: title line ${box(line)} outside the caption ${box(g.caption)}`);
                            if (!line.onCaption) faults.push(`${at}: title line ${box(line)} covered by ${line.hit}`);
                        }
                        await page.keyboard.press('Escape');
                        await page.locator('dialog.lightbox').waitFor({ state: 'hidden' });
                    }
                    assert.deepEqual(errors, [], `${screen} ${layout}`);
                    await page.close();
                }
            } finally {
                await context.cleanup();
            }
        }
        assert.deepEqual(faults, []);
    });

    // The home figure's picture as drawn: its natural shape, the part of the
    // fitted picture (by object-fit and object-position) its box lets show,
    // the whole fitted picture, the width the figure offers, and where the
    // caption under it starts.
    function homeGeometry(page) {
        return page.evaluate(() => {
            const img = document.querySelector('.home-figure img');
            const cs = getComputedStyle(img);
            const px = (v) => parseFloat(v) || 0;
            const r = img.getBoundingClientRect();
            const content = {
                left: r.left + px(cs.borderLeftWidth) + px(cs.paddingLeft),
                top: r.top + px(cs.borderTopWidth) + px(cs.paddingTop),
                right: r.right - px(cs.borderRightWidth) - px(cs.paddingRight),
                bottom: r.bottom - px(cs.borderBottomWidth) - px(cs.paddingBottom),
            };
            const w = content.right - content.left;
            const h = content.bottom - content.top;
            const nw = img.naturalWidth;
            const nh = img.naturalHeight;
            const contain = Math.min(w / nw, h / nh);
            const fit = {
                fill: [w, h],
                contain: [nw * contain, nh * contain],
                cover: [nw * Math.max(w / nw, h / nh), nh * Math.max(w / nw, h / nh)],
                none: [nw, nh],
                'scale-down': [nw * Math.min(1, contain), nh * Math.min(1, contain)],
            }[cs.objectFit];
            const [fw, fh] = fit;
            // object-position: two lengths or percentages, left then top.
            const [px0, py0] = cs.objectPosition.split(/\s+/);
            const offset = (v, free) => (v.endsWith('%') ? (free * parseFloat(v)) / 100 : parseFloat(v));
            const left = content.left + offset(px0, w - fw);
            const top = content.top + offset(py0, h - fh);
            const shown = {
                width: Math.max(0, Math.min(left + fw, content.right) - Math.max(left, content.left)),
                height: Math.max(0, Math.min(top + fh, content.bottom) - Math.max(top, content.top)),
                top: Math.max(top, content.top),
                bottom: Math.min(top + fh, content.bottom),
            };
            const figure = img.closest('.home-figure');
            const fcs = getComputedStyle(figure);
            const caption = figure.querySelector('.home-caption');
            return {
                natural: nw / nh,
                shown,
                fitted: { width: fw, height: fh },
                room: figure.clientWidth - px(fcs.paddingLeft) - px(fcs.paddingRight),
                captionTop: caption.getBoundingClientRect().top,
                view: { width: window.innerWidth, height: window.innerHeight },
            };
        });
    }

    test('the home figure shows its whole picture in its own shape, no taller than the window', async () => {
        const faults = [];
        for (const [n, [figure, width, height]] of HOME_FIGURES.entries()) {
            if (n > 0) {
                writePicture(path.join(program.archiveDir, HOME_FILE), width, height);
                await program.update();
            }
            for (const screen of HOME_SCREENS) {
                const context = await launchBrowser(SCREENS[screen]);
                try {
                    for (const layout of LAYOUTS) {
                        const at = `${figure} ${screen} ${layout}`;
                        const { page, errors } = await open(context, server, 'index.html');
                        await useLayout(page, layout);
                        await page.waitForFunction(() => {
                            const img = document.querySelector('.home-figure img');
                            return img.complete && img.naturalWidth > 0;
                        });
                        await settle(page);
                        const g = await homeGeometry(page);
                        // The page shows the figure of this round.
                        assert.ok(Math.abs(g.natural / (width / height) - 1) < 0.01, `${at}: a picture of shape ${g.natural}`);
                        const shape = g.shown.width / g.shown.height;
                        if (!(Math.abs(shape / g.natural - 1) < 0.01)) {
                            faults.push(`${at}: shown ${g.shown.width.toFixed(1)}x${g.shown.height.toFixed(1)}, a shape of ${shape.toFixed(3)} for ${g.natural.toFixed(3)}`);
                        }
                        if (g.shown.width < g.fitted.width - 1 || g.shown.height < g.fitted.height - 1) {
                            faults.push(`${at}: ${g.shown.width.toFixed(1)}x${g.shown.height.toFixed(1)} of ${g.fitted.width.toFixed(1)}x${g.fitted.height.toFixed(1)} shown`);
                        }
                        if (g.shown.height > g.view.height || g.shown.width > g.view.width) {
                            faults.push(`${at}: ${g.shown.width.toFixed(1)}x${g.shown.height.toFixed(1)} in a window of ${g.view.width}x${g.view.height}`);
                        }
                        // Large: the figure's whole width, or for a tall
                        // picture at least half the window's height.
                        if (g.shown.width < g.room - 1 && g.shown.height < g.view.height / 2) {
                            faults.push(`${at}: only ${g.shown.width.toFixed(1)}x${g.shown.height.toFixed(1)} of ${g.room.toFixed(1)} wide`);
                        }
                        if (g.captionTop < g.shown.bottom - 0.5) faults.push(`${at}: the caption starts at ${g.captionTop.toFixed(1)}, over the picture down to ${g.shown.bottom.toFixed(1)}`);
                        assert.deepEqual(errors, [], at);
                        await page.close();
                    }
                } finally {
                    await context.cleanup();
                }
            }
        }
        assert.deepEqual(faults, []);
    });
});
