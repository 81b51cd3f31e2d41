#!/usr/bin/env node
// Asks the TypeScript checker where each call of the given files goes.
//
//   node bench/oracle/ts_calls.js <root> < paths (one absolute path a line)
//
// Prints one JSON object a line per call (calls and `new`):
//   {"file", "line", "name", "target": {"file", "line", "name", "kind", "dynamic"}}
// with "outside": true instead of a target when the callee is declared outside
// the project (the standard library, a package, a global), and neither when the
// checker cannot tell. Files are grouped by their nearest tsconfig.json or
// jsconfig.json, whose options are used (allowJs added); files without one are
// checked with allowJs and the usual module options.
'use strict';
const fs = require('fs');
const path = require('path');
const ts = require(path.join(__dirname, 'node_modules', 'typescript'));

const root = path.resolve(process.argv[2]);
const files = fs.readFileSync(0, 'utf8').split('\n').filter(Boolean).map((f) => path.resolve(f));

function nearestConfig(file) {
    let dir = path.dirname(file);
    for (;;) {
        for (const name of ['tsconfig.json', 'jsconfig.json']) {
            const candidate = path.join(dir, name);
            if (fs.existsSync(candidate))
                return candidate;
        }
        if (dir === root || !dir.startsWith(root))
            return '';
        const parent = path.dirname(dir);
        if (parent === dir)
            return '';
        dir = parent;
    }
}

const defaults = {
    allowJs: true,
    jsx: ts.JsxEmit.Preserve,
    target: ts.ScriptTarget.ESNext,
    module: ts.ModuleKind.ESNext,
    moduleResolution: ts.ModuleResolutionKind.Node10,
    esModuleInterop: true,
    resolveJsonModule: true,
};

function optionsOf(config) {
    if (!config)
        return defaults;
    const read = ts.readConfigFile(config, ts.sys.readFile);
    if (read.error)
        return defaults;
    const parsed = ts.parseJsonConfigFileContent(read.config || {}, ts.sys, path.dirname(config));
    const options = Object.assign({}, parsed.options);
    options.allowJs = true;
    options.checkJs = false;
    options.noEmit = true;
    options.types = [];
    delete options.plugins;
    if (options.moduleResolution === undefined)
        options.moduleResolution = ts.ModuleResolutionKind.Node10;
    return options;
}

function inProject(fileName) {
    const full = path.resolve(fileName);
    return full.startsWith(root + path.sep) && !full.split(path.sep).includes('node_modules');
}

function lineOf(sourceFile, node) {
    return sourceFile.getLineAndCharacterOfPosition(node.getStart(sourceFile)).line + 1;
}

function isFunctionLike(node) {
    return node && (ts.isArrowFunction(node) || ts.isFunctionExpression(node)
        || ts.isClassExpression(node));
}

function kindOf(decl) {
    if (ts.isFunctionDeclaration(decl))
        return 'function';
    if (ts.isMethodDeclaration(decl) || ts.isGetAccessor(decl) || ts.isSetAccessor(decl))
        return 'method';
    if (ts.isClassDeclaration(decl) || ts.isClassExpression(decl))
        return 'class';
    if (ts.isConstructorDeclaration(decl))
        return 'constructor';
    if (ts.isMethodSignature(decl) || ts.isPropertySignature(decl))
        return 'signature';
    if ((ts.isVariableDeclaration(decl) || ts.isPropertyAssignment(decl)
         || ts.isPropertyDeclaration(decl)) && isFunctionLike(decl.initializer))
        return 'function';
    if (ts.isInterfaceDeclaration(decl) || ts.isTypeAliasDeclaration(decl))
        return 'type';
    return 'value';
}

// The declaration that stands for a symbol: an implementation over an overload.
function mainDeclaration(symbol) {
    const decls = symbol.declarations || [];
    return decls.find((d) => d.body) || decls[0];
}

// The identifier at the root of a property chain (a.b().c -> a).
function chainRoot(expression) {
    let e = expression;
    for (;;) {
        if (ts.isPropertyAccessExpression(e) || ts.isElementAccessExpression(e)
            || ts.isCallExpression(e) || ts.isNonNullExpression(e)
            || ts.isParenthesizedExpression(e) || ts.isAsExpression(e))
            e = e.expression;
        else
            return ts.isIdentifier(e) ? e : null;
    }
}

function isOutsideImport(checker, identifier) {
    const symbol = checker.getSymbolAtLocation(identifier);
    if (!symbol || !(symbol.flags & ts.SymbolFlags.Alias))
        return false;
    const aliased = checker.getAliasedSymbol(symbol);
    const decl = aliased && mainDeclaration(aliased);
    return !decl || !inProject(decl.getSourceFile().fileName);
}

function judge(checker, program, nameNode, callee) {
    let symbol = checker.getSymbolAtLocation(nameNode);
    if (symbol && symbol.flags & ts.SymbolFlags.Alias)
        symbol = checker.getAliasedSymbol(symbol);
    let decl = symbol && mainDeclaration(symbol);
    // A property or constant that only names a function ({ run: run }, { run },
    // const go = run) stands for that function.
    for (let hop = 0; decl && hop < 3; ++hop) {
        let next = null;
        if (ts.isShorthandPropertyAssignment(decl))
            next = checker.getShorthandAssignmentValueSymbol(decl);
        else if ((ts.isPropertyAssignment(decl) || ts.isVariableDeclaration(decl))
                 && decl.initializer && ts.isIdentifier(decl.initializer))
            next = checker.getSymbolAtLocation(decl.initializer);
        if (next && next.flags & ts.SymbolFlags.Alias)
            next = checker.getAliasedSymbol(next);
        const nextDecl = next && mainDeclaration(next);
        if (!nextDecl)
            break;
        symbol = next;
        decl = nextDecl;
    }
    // A local binding whose type is a declared function or class (const { run } =
    // await import('./jobs'), const make = require('./make')) calls that declaration.
    if (decl && (ts.isBindingElement(decl) || ts.isVariableDeclaration(decl)) && !isFunctionLike(decl.initializer)) {
        const typeSymbol = checker.getTypeAtLocation(nameNode).getSymbol();
        const typeDecl = typeSymbol && mainDeclaration(typeSymbol);
        if (typeDecl && (ts.isFunctionDeclaration(typeDecl) || ts.isMethodDeclaration(typeDecl)
                         || ts.isClassDeclaration(typeDecl)) && typeDecl.name) {
            symbol = typeSymbol;
            decl = typeDecl;
        }
    }
    if (!decl) {
        const rootId = callee !== nameNode ? chainRoot(callee.expression) : null;
        if (symbol && symbol.flags & ts.SymbolFlags.Alias)
            return {outside: true};
        if (rootId && isOutsideImport(checker, rootId))
            return {outside: true};
        if (!symbol && callee === nameNode && isOutsideImport(checker, nameNode))
            return {outside: true};
        return null;
    }
    const sourceFile = decl.getSourceFile();
    if (program.isSourceFileDefaultLibrary(sourceFile) || !inProject(sourceFile.fileName)
        || sourceFile.isDeclarationFile && !inProject(sourceFile.fileName))
        return {outside: true};
    const named = decl.name || decl;
    const kind = kindOf(decl);
    return {
        target: {
            file: path.relative(root, path.resolve(sourceFile.fileName)),
            line: lineOf(sourceFile, named),
            name: symbol.name === 'default' && decl.name ? decl.name.getText(sourceFile) : symbol.name,
            kind,
            dynamic: kind === 'signature',
        },
    };
}

function calleeName(expression) {
    let e = expression;
    while (ts.isParenthesizedExpression(e) || ts.isNonNullExpression(e))
        e = e.expression;
    if (ts.isIdentifier(e))
        return [e, e];
    if (ts.isPropertyAccessExpression(e) && ts.isIdentifier(e.name))
        return [e.name, e];
    return [null, null];
}

const groups = new Map();
for (const file of files) {
    const config = nearestConfig(file);
    if (!groups.has(config))
        groups.set(config, []);
    groups.get(config).push(file);
}

const out = [];
for (const [config, group] of groups) {
    const program = ts.createProgram(group, optionsOf(config));
    const checker = program.getTypeChecker();
    for (const file of group) {
        const sourceFile = program.getSourceFile(file);
        if (!sourceFile)
            continue;
        const rel = path.relative(root, file);
        const visit = (node) => {
            if ((ts.isCallExpression(node) || ts.isNewExpression(node))
                && node.expression.kind !== ts.SyntaxKind.SuperKeyword
                && node.expression.kind !== ts.SyntaxKind.ImportKeyword) {
                const [nameNode, callee] = calleeName(node.expression);
                if (nameNode) {
                    let answer = null;
                    try {
                        answer = judge(checker, program, nameNode, callee);
                    } catch (error) {
                        answer = null;
                    }
                    const site = {file: rel, line: lineOf(sourceFile, nameNode), name: nameNode.text,
                                  start: lineOf(sourceFile, node)};
                    out.push(JSON.stringify(Object.assign(site, answer || {})));
                }
            }
            ts.forEachChild(node, visit);
        };
        visit(sourceFile);
        if (out.length > 5000) {
            process.stdout.write(out.join('\n') + '\n');
            out.length = 0;
        }
    }
}
if (out.length)
    process.stdout.write(out.join('\n') + '\n');
