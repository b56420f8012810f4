// The texts of the user's guide (docs/guide.md) that the page shows, so
// that they have one home: the guide's tables, found by their headers.
//
//   commands       | command | what it does |                 a button's tooltip
//   messages       | message | shown by | what it means | what changed |
//                                                          a message's gloss, by its first quoted text
//   nothingChanged | command | case | why nothing changed |
//                                                          the status line's reason, by command and case
//
// The page's build reads them (web/build.mjs), and fails when a table, or
// a case the page names, is missing.

// Markdown's inline marks taken off a cell: `code`, **strong**, \| escapes.
const plain = (cell) => cell.trim().replace(/\\\|/g, '|').replace(/`([^`]*)`/g, '$1').replace(/\*\*([^*]*)\*\*/g, '$1');

// Every table of the text: its header cells and its rows' cells, plain.
export function markdownTables(markdown) {
    const tables = [];
    const lines = markdown.split('\n');
    const cells = (line) => line.trim().replace(/^\|/, '').replace(/\|$/, '').split(/(?<!\\)\|/).map(plain);
    for (let i = 0; i + 1 < lines.length; ++i) {
        if (!lines[i].trim().startsWith('|') || !/^\s*\|[\s:|-]+\|\s*$/.test(lines[i + 1])) continue;
        const table = { header: cells(lines[i]), rows: [] };
        let k = i + 2;
        for (; k < lines.length && lines[k].trim().startsWith('|'); ++k) table.rows.push(cells(lines[k]));
        tables.push(table);
        i = k - 1;
    }
    return tables;
}

function tableWith(tables, header) {
    const found = tables.find((t) => t.header.length === header.length && t.header.every((h, k) => h.toLowerCase() === header[k]));
    if (!found) throw new Error(`the guide has no table | ${header.join(' | ')} |`);
    return found;
}

// The commands a cell names: "TrovaSurf, TrovaPart"; "every command" is "*".
const commandsOf = (cell) => (/^every command$/i.test(cell) ? ['*'] : cell.split(/\s*,\s*/));

export function guideTexts(markdown) {
    const tables = markdownTables(markdown);
    const commands = {};
    for (const [name, text] of tableWith(tables, ['command', 'what it does']).rows) commands[name] = text;
    const messages = {};
    for (const [message, , means, changed] of tableWith(tables, ['message', 'shown by', 'what it means', 'what changed']).rows) {
        const quoted = /"([^"]+)"/.exec(message);
        if (quoted) messages[quoted[1]] = { means, changed };
    }
    const nothingChanged = {};
    for (const [names, key, why] of tableWith(tables, ['command', 'case', 'why nothing changed']).rows)
        for (const name of commandsOf(names)) (nothingChanged[name] ??= {})[key] = why;
    return { commands, messages, nothingChanged };
}

// The reasons the page may give that the guide lacks, as "command: case".
export function missingCases(texts, cases) {
    const missing = [];
    for (const [command, keys] of Object.entries(cases))
        for (const key of keys) if (!texts.nothingChanged[command]?.[key] && !texts.nothingChanged['*']?.[key]) missing.push(`${command}: ${key}`);
    return missing;
}
