// Page-weight benchmark of the default theme: builds an archive with the real
// program, loads its pages in Chromium at a phone's and a desktop's viewport,
// scrolls so that lazy pictures load, and reports the bytes of every picture
// the page downloads and, for every picture it shows, the pixels of its file
// against the pixels its CSS box needs (CSS size times devicePixelRatio).
//
//   node bench/page_weight.mjs [--camera] [--camera-dir DIR] [--out FILE] [--details all]
//
// Without --camera the tutorial archive is measured; with it, twelve
// camera-size photos made by bench/camera_archive.sh. Run it through
// bench/page_weight.sh, which installs the browser-test modules first.

import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { BINARY, CHROMIUM, Program, launchBrowser } from '../tests/browser/program.mjs';
import { serveFolder } from '../tests/browser/static_server.mjs';

const ROOT = fileURLToPath(new URL('..', import.meta.url));

const VIEWPORTS = [
    { name: 'phone 390x844 @1', viewport: { width: 390, height: 844 }, deviceScaleFactor: 1, isMobile: true, hasTouch: true },
    { name: 'phone 390x844 @3', viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
    { name: 'desktop 1280x900 @1', viewport: { width: 1280, height: 900 }, deviceScaleFactor: 1 },
];

const { values: opts } = parseArgs({
    options: {
        camera: { type: 'boolean', default: false },
        'camera-dir': { type: 'string', default: path.join(ROOT, 'build-bench', 'page-weight', 'camera') },
        out: { type: 'string' },
        details: { type: 'string', default: 'key' },
    },
});

// The pages of a built site, named by their folder below the build folder
// ("home" for the home page), with their kind.
function sitePages(buildDir) {
    const kinds = ['home', 'search', 'section', 'project'];
    return fs
        .readdirSync(buildDir, { recursive: true })
        .filter((name) => path.basename(name) === 'index.html')
        .map((name) => {
            const dir = path.dirname(name).split(path.sep).filter((p) => p !== '.');
            const kind = kinds[dir.length];
            const label = kind === 'home' || kind === 'search' ? kind : dir.join('/');
            return { name: label, file: name.split(path.sep).join('/'), kind };
        })
        // Home and search first, then each section followed by its projects.
        .sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0))
        .sort((a, b) => Math.min(kinds.indexOf(a.kind), 2) - Math.min(kinds.indexOf(b.kind), 2));
}

// Loads one page, scrolls it to the end so that every lazy picture loads,
// and returns the image requests and the pictures shown.
async function measurePage(context, url) {
    const page = await context.newPage();
    const requests = new Map();
    const bodies = [];
    page.on('response', (res) => {
        if (res.request().resourceType() !== 'image') return;
        bodies.push(
            res.body().then(
                (b) => requests.set(res.url(), b.length),
                () => requests.set(res.url(), 0),
            ),
        );
    });
    await page.goto(url, { waitUntil: 'load' });
    await page.evaluate(async () => {
        const step = Math.max(200, Math.floor(window.innerHeight * 0.8));
        for (let y = 0; y < document.documentElement.scrollHeight; y += step) {
            window.scrollTo(0, y);
            await new Promise((r) => setTimeout(r, 150));
        }
        window.scrollTo(0, document.documentElement.scrollHeight);
    });
    await page.waitForFunction(() => [...document.images].every((img) => img.complete), null, { timeout: 60000 });
    await page.waitForTimeout(300);
    await Promise.all(bodies);
    const shown = await page.evaluate(async () => {
        // The pixels of the file itself: an image chosen from a srcset reports
        // its size divided by the density the browser gave it.
        const filePixels = async (url) => {
            const probe = new Image();
            probe.src = url;
            await probe.decode().catch(() => {});
            return [probe.naturalWidth, probe.naturalHeight];
        };
        // Whether the file is the largest the page offers for this image:
        // the last candidate of its srcset, or its only file.
        const largest = (img) => {
            const source = img.parentElement.tagName === 'PICTURE' ? img.parentElement.querySelector('source') : null;
            for (const srcset of [source?.getAttribute('srcset'), img.getAttribute('srcset')]) {
                const urls = (srcset || '').split(',').map((c) => c.trim().split(/\s+/)[0]).filter(Boolean)
                    .map((u) => new URL(u, document.baseURI).href);
                if (urls.includes(img.currentSrc)) return urls.at(-1) === img.currentSrc;
            }
            return true;
        };
        const list = [...document.images]
            .filter((img) => img.naturalWidth > 0 && img.getClientRects().length > 0)
            .map((img) => {
                const r = img.getBoundingClientRect();
                // The size the picture is drawn at inside its box: the box
                // without padding and border, under the image's object-fit.
                const cs = getComputedStyle(img);
                const px = (v) => parseFloat(v) || 0;
                const w = r.width - px(cs.paddingLeft) - px(cs.paddingRight) - px(cs.borderLeftWidth) - px(cs.borderRightWidth);
                const h = r.height - px(cs.paddingTop) - px(cs.paddingBottom) - px(cs.borderTopWidth) - px(cs.borderBottomWidth);
                // Density-scaled, but of the file's shape: enough for object-fit.
                const nw = img.naturalWidth;
                const nh = img.naturalHeight;
                const contain = Math.min(w / nw, h / nh);
                const scale = {
                    contain,
                    cover: Math.max(w / nw, h / nh),
                    none: 1,
                    'scale-down': Math.min(1, contain),
                }[cs.objectFit];
                return {
                    img,
                    src: img.currentSrc,
                    largest: largest(img),
                    cssWidth: r.width,
                    cssHeight: r.height,
                    drawnWidth: scale === undefined ? w : nw * scale,
                    drawnHeight: scale === undefined ? h : nh * scale,
                    dpr: window.devicePixelRatio,
                };
            })
            .filter((img) => img.cssWidth > 0 && img.cssHeight > 0);
        for (const item of list) {
            [item.naturalWidth, item.naturalHeight] = /\.svg$/i.test(item.src)
                ? [item.img.naturalWidth, item.img.naturalHeight]
                : await filePixels(item.src);
            delete item.img;
        }
        return list;
    });
    await page.close();
    return { requests: [...requests].map(([src, bytes]) => ({ src, bytes })), shown };
}

const kb = (n) => (n / 1024).toFixed(1);
const mp = (n) => (n / 1e6).toFixed(2);
const ratio = (a, b) => (b > 0 ? (a / b).toFixed(2) : '-');

// A picture drawn on more device pixels than its file has, although the page
// offers a larger file (2 pixels of rounding allowed).
function isShort(i) {
    return !i.largest && (i.naturalWidth < i.drawnWidth * i.dpr - 2 || i.naturalHeight < i.drawnHeight * i.dpr - 2);
}

function summarise(result) {
    const bytes = result.requests.reduce((s, r) => s + r.bytes, 0);
    const natural = result.shown.reduce((s, i) => s + i.naturalWidth * i.naturalHeight, 0);
    const needed = result.shown.reduce((s, i) => s + i.drawnWidth * i.dpr * i.drawnHeight * i.dpr, 0);
    const short = result.shown.filter(isShort).length;
    return { requests: result.requests.length, bytes, shown: result.shown.length, natural, needed, short };
}

function table(head, rows) {
    return [`| ${head.join(' | ')} |`, `|${head.map(() => '---').join('|')}|`, ...rows.map((r) => `| ${r.join(' | ')} |`)].join('\n');
}

// A picture's address as a path below the build folder.
function shortName(src, base) {
    return decodeURIComponent(src.startsWith(base) ? src.slice(base.length) : src);
}

function detailTable(result, base) {
    const bytesOf = new Map(result.requests.map((r) => [r.src, r.bytes]));
    const rows = result.shown.map((i) => {
        const need = i.drawnWidth * i.dpr * i.drawnHeight * i.dpr;
        return [
            shortName(i.src, base),
            bytesOf.has(i.src) ? kb(bytesOf.get(i.src)) : 'cached',
            `${i.naturalWidth}x${i.naturalHeight}`,
            `${Math.round(i.cssWidth)}x${Math.round(i.cssHeight)}`,
            `${Math.round(i.drawnWidth)}x${Math.round(i.drawnHeight)}`,
            String(i.dpr),
            `${Math.round(i.drawnWidth * i.dpr)}x${Math.round(i.drawnHeight * i.dpr)}`,
            ratio(i.naturalWidth * i.naturalHeight, need),
        ];
    });
    const shownSrc = new Set(result.shown.map((i) => i.src));
    for (const r of result.requests) {
        if (!shownSrc.has(r.src)) rows.push([shortName(r.src, base), kb(r.bytes), '(not an img: poster or hidden)', '', '', '', '', '']);
    }
    return table(['picture', 'KB', 'intrinsic', 'CSS box', 'drawn', 'DPR', 'needed px', 'intrinsic/needed'], rows);
}

async function main() {
    let archiveFrom = null;
    if (opts.camera) {
        execFileSync('bash', [path.join(ROOT, 'bench', 'camera_archive.sh'), opts['camera-dir']], { stdio: 'inherit' });
        archiveFrom = opts['camera-dir'];
    }
    const started = Date.now();
    const program = await Program.start({ archiveName: opts.camera ? 'Camera' : 'Tutorial', archiveFrom, buildTimeout: 1800000 });
    const buildSeconds = ((Date.now() - started) / 1000).toFixed(0);
    const server = await serveFolder(program.buildDir);
    const out = [];
    try {
        const pages = sitePages(program.buildDir);
        const results = {}; // viewport name -> page name -> result
        for (const vp of VIEWPORTS) {
            const { name, ...options } = vp;
            const context = await launchBrowser(options);
            try {
                results[name] = {};
                for (const p of pages) {
                    results[name][p.name] = await measurePage(context, server.url + p.file);
                    process.stderr.write(`page-weight: ${name} ${p.name}\n`);
                }
            } finally {
                await context.cleanup();
            }
        }

        // Debian's chromium wrapper script says more than the version on stderr.
        const chromium = execFileSync(CHROMIUM, ['--version'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).trim();
        let commit = '';
        try {
            commit = execFileSync('git', ['-C', ROOT, 'rev-parse', '--short', 'HEAD'], { encoding: 'utf8' }).trim();
        } catch {
            commit = 'unknown';
        }
        out.push(`Archive: ${opts.camera ? 'camera (12 photos of 24 MP, bench/camera_archive.sh)' : 'tutorial'}; ` +
            `program ${BINARY.startsWith(ROOT) ? path.relative(ROOT, BINARY) : BINARY} (work tree at ${commit}); ${chromium}; first build ${buildSeconds} s.`);
        out.push('');
        out.push('"intrinsic/needed" is the pixel count of the pictures shown (the pixels of the file the browser ' +
            'chose) over the device pixels they are drawn on (drawn width x DPR times drawn height x DPR): above 1 the page ' +
            'downloads more pixels than it shows, below 1 the pictures are enlarged. "drawn" is the CSS size of ' +
            'the picture itself: its CSS box without padding, fitted by object-fit (larger than the box where ' +
            'the box crops it, smaller where it shows it whole). "short of pixels" counts the pictures drawn on ' +
            'more device pixels than their file has although the page offers a larger file.');

        const phoneHeavy = VIEWPORTS[1].name;
        const projects = pages.filter((p) => p.kind === 'project');
        const heaviest = projects.reduce(
            (best, p) => (!best || summarise(results[phoneHeavy][p.name]).bytes > summarise(results[phoneHeavy][best.name]).bytes ? p : best),
            null,
        );
        for (const vp of VIEWPORTS) {
            const rows = [];
            const total = { requests: 0, bytes: 0, shown: 0, natural: 0, needed: 0, short: 0 };
            for (const p of pages) {
                const s = summarise(results[vp.name][p.name]);
                for (const k of Object.keys(total)) total[k] += s[k];
                rows.push([p.name, String(s.requests), kb(s.bytes), String(s.shown), mp(s.natural), mp(s.needed), ratio(s.natural, s.needed), String(s.short)]);
            }
            rows.push(['**all pages**', String(total.requests), kb(total.bytes), String(total.shown), mp(total.natural), mp(total.needed), ratio(total.natural, total.needed), String(total.short)]);
            out.push('', `### ${vp.name}`, '');
            out.push(table(['page', 'image requests', 'image KB', 'pictures shown', 'intrinsic MP', 'needed MP', 'intrinsic/needed', 'short of pixels'], rows));
        }

        const detailed = opts.details === 'all' ? pages : pages.filter((p) => p.kind === 'home' || p === heaviest);
        for (const p of detailed) {
            for (const vp of VIEWPORTS) {
                out.push('', `### ${p.name}${p === heaviest ? ' (heaviest project page)' : ''}, ${vp.name}`, '');
                out.push(detailTable(results[vp.name][p.name], server.url));
            }
        }
    } finally {
        await server.close();
        await program.stop();
    }
    const text = out.join('\n') + '\n';
    process.stdout.write(text);
    if (opts.out) fs.writeFileSync(opts.out, text);
}

main().catch((err) => {
    console.error(err);
    process.exit(1);
});
