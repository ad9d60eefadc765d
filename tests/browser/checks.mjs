// Quality checks of generated pages: html-validate's recommended rules on
// the files as written, and axe-core inside Chromium on pages as shown.

import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { HtmlValidate } from 'html-validate';

const require = createRequire(import.meta.url);
const AXE_SOURCE = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

const validator = new HtmlValidate({ extends: ['html-validate:recommended'] });

// Every "index.html" below `dir`, in a stable order.
export function indexFiles(dir) {
    return fs
        .readdirSync(dir, { recursive: true })
        .filter((name) => path.basename(name) === 'index.html')
        .map((name) => path.join(dir, name))
        .sort();
}

// The faults html-validate finds in the given files, one line each
// ("file:line:column rule message"), names shown relative to `base`.
export async function htmlFaults(files, base) {
    const faults = [];
    for (const file of files) {
        const report = await validator.validateString(fs.readFileSync(file, 'utf8'), file);
        for (const result of report.results) {
            for (const m of result.messages) {
                faults.push(`${path.relative(base, file)}:${m.line}:${m.column} ${m.ruleId} ${m.message}`);
            }
        }
    }
    return faults;
}

// The axe-core violations of the page as it is now, one line per rule with
// the elements it found ("rule (impact): help [selectors]").
export async function axeViolations(page) {
    if (!(await page.evaluate(() => typeof window.axe === 'object'))) {
        await page.addScriptTag({ content: AXE_SOURCE });
    }
    const violations = await page.evaluate(async () => {
        const result = await window.axe.run(document, { resultTypes: ['violations'] });
        return result.violations.map((v) => ({
            id: v.id,
            impact: v.impact,
            help: v.help,
            targets: v.nodes.map((n) => n.target.join(' ')),
        }));
    });
    return violations.map((v) => `${v.id} (${v.impact}): ${v.help} [${v.targets.join(', ')}]`);
}
