// Command go_calls asks go/types where each call of the given Go files goes.
//
//	go_calls <root> < paths (one absolute path a line)
//
// It prints one JSON object a line per call: "target" (file, line, name, kind,
// dynamic) for a callee declared in the project, "outside": true for one
// declared outside it (the standard library, a module that is not in the
// folder, a builtin), neither when the checker cannot tell. Packages of the
// project's modules are checked from source; the standard library through the
// source importer; other modules are empty stand-ins, since none can be
// downloaded, so a call through one of them is outside and a method of a value
// of their types is unknown.
package main

import (
	"bufio"
	"encoding/json"
	"go/ast"
	"go/build"
	"go/importer"
	"go/parser"
	"go/token"
	"go/types"
	"os"
	"path"
	"path/filepath"
	"sort"
	"strings"
)

type module struct{ path, dir string }

type loader struct {
	root    string
	fset    *token.FileSet
	modules []module
	std     types.Importer
	cache   map[string]*types.Package
	loading map[string]bool
}

func (l *loader) dirOf(importPath string) (string, bool) {
	for _, m := range l.modules {
		if importPath == m.path {
			return m.dir, true
		}
		if strings.HasPrefix(importPath, m.path+"/") {
			return filepath.Join(m.dir, strings.TrimPrefix(importPath, m.path+"/")), true
		}
	}
	return "", false
}

func (l *loader) importPathOf(dir string) string {
	best := module{}
	for _, m := range l.modules {
		if (dir == m.dir || strings.HasPrefix(dir, m.dir+string(filepath.Separator))) && len(m.dir) > len(best.dir) {
			best = m
		}
	}
	if best.dir == "" {
		return "local/" + filepath.ToSlash(dir)
	}
	rest, _ := filepath.Rel(best.dir, dir)
	if rest == "." {
		return best.path
	}
	return best.path + "/" + filepath.ToSlash(rest)
}

func (l *loader) parse(dir string, names []string) []*ast.File {
	var files []*ast.File
	for _, name := range names {
		f, err := parser.ParseFile(l.fset, filepath.Join(dir, name), nil, parser.SkipObjectResolution)
		if f != nil && (err == nil || f.Name != nil) {
			files = append(files, f)
		}
	}
	return files
}

func (l *loader) check(importPath string, files []*ast.File, info *types.Info) *types.Package {
	config := types.Config{Importer: l, Error: func(error) {}, FakeImportC: true}
	pkg, _ := config.Check(importPath, l.fset, files, info)
	return pkg
}

func (l *loader) Import(importPath string) (*types.Package, error) {
	if pkg, ok := l.cache[importPath]; ok {
		return pkg, nil
	}
	var pkg *types.Package
	if dir, ok := l.dirOf(importPath); ok && !l.loading[importPath] {
		l.loading[importPath] = true
		if bp, err := build.ImportDir(dir, 0); err == nil || bp != nil && len(bp.GoFiles) > 0 {
			pkg = l.check(importPath, l.parse(dir, bp.GoFiles), nil)
		}
		delete(l.loading, importPath)
	} else if !strings.Contains(strings.Split(importPath, "/")[0], ".") {
		if std, err := l.std.Import(importPath); err == nil {
			pkg = std
		}
	}
	if pkg == nil {
		pkg = types.NewPackage(importPath, path.Base(importPath))
		pkg.MarkComplete()
	}
	l.cache[importPath] = pkg
	return pkg, nil
}

func (l *loader) inProject(pkg *types.Package) bool {
	if pkg == nil {
		return false
	}
	_, ok := l.dirOf(pkg.Path())
	return ok || strings.HasPrefix(pkg.Path(), "local/")
}

type target struct {
	File    string `json:"file"`
	Line    int    `json:"line"`
	Name    string `json:"name"`
	Kind    string `json:"kind"`
	Dynamic bool   `json:"dynamic"`
}

type site struct {
	File    string  `json:"file"`
	Line    int     `json:"line"`
	Name    string  `json:"name"`
	Start   int     `json:"start"`
	Target  *target `json:"target,omitempty"`
	Outside bool    `json:"outside,omitempty"`
}

func findModules(root string) []module {
	var modules []module
	filepath.Walk(root, func(p string, fi os.FileInfo, err error) error {
		if err != nil {
			return nil
		}
		if fi.IsDir() && (fi.Name() == "vendor" || fi.Name() == "node_modules" || fi.Name() == "testdata" || strings.HasPrefix(fi.Name(), ".") && p != root) {
			return filepath.SkipDir
		}
		if fi.Name() == "go.mod" {
			data, _ := os.ReadFile(p)
			for _, line := range strings.Split(string(data), "\n") {
				if fields := strings.Fields(line); len(fields) == 2 && fields[0] == "module" {
					modules = append(modules, module{strings.Trim(fields[1], "\""), filepath.Dir(p)})
				}
			}
		}
		return nil
	})
	return modules
}

func main() {
	root, _ := filepath.Abs(os.Args[1])
	fset := token.NewFileSet()
	l := &loader{root: root, fset: fset, modules: findModules(root), std: importer.ForCompiler(fset, "source", nil),
		cache: map[string]*types.Package{}, loading: map[string]bool{}}
	wanted := map[string]bool{}
	dirs := map[string]bool{}
	scanner := bufio.NewScanner(os.Stdin)
	for scanner.Scan() {
		if p := strings.TrimSpace(scanner.Text()); p != "" {
			abs, _ := filepath.Abs(p)
			wanted[abs] = true
			dirs[filepath.Dir(abs)] = true
		}
	}
	var sorted []string
	for d := range dirs {
		sorted = append(sorted, d)
	}
	sort.Strings(sorted)
	out := bufio.NewWriter(os.Stdout)
	defer out.Flush()
	encoder := json.NewEncoder(out)
	for _, dir := range sorted {
		bp, _ := build.ImportDir(dir, 0)
		if bp == nil {
			continue
		}
		importPath := l.importPathOf(dir)
		for _, group := range [][]string{append(append([]string{}, bp.GoFiles...), bp.TestGoFiles...), bp.XTestGoFiles} {
			files := l.parse(dir, group)
			if len(files) == 0 {
				continue
			}
			info := &types.Info{Uses: map[*ast.Ident]types.Object{}}
			name := importPath
			if len(group) > 0 && len(bp.XTestGoFiles) > 0 && group[0] == bp.XTestGoFiles[0] {
				name += "_test"
			}
			l.check(name, files, info)
			for _, f := range files {
				filename := fset.Position(f.Pos()).Filename
				if !wanted[filename] {
					continue
				}
				rel, _ := filepath.Rel(root, filename)
				ast.Inspect(f, func(n ast.Node) bool {
					call, ok := n.(*ast.CallExpr)
					if !ok {
						return true
					}
					fun := call.Fun
					for {
						switch e := fun.(type) {
						case *ast.ParenExpr:
							fun = e.X
							continue
						case *ast.IndexExpr:
							fun = e.X
							continue
						case *ast.IndexListExpr:
							fun = e.X
							continue
						}
						break
					}
					var id *ast.Ident
					var rootID *ast.Ident
					switch e := fun.(type) {
					case *ast.Ident:
						id = e
					case *ast.SelectorExpr:
						id = e.Sel
						x := e.X
						for {
							if s, ok := x.(*ast.SelectorExpr); ok {
								x = s.X
							} else if c, ok := x.(*ast.CallExpr); ok {
								x = c.Fun
							} else if p, ok := x.(*ast.ParenExpr); ok {
								x = p.X
							} else {
								break
							}
						}
						rootID, _ = x.(*ast.Ident)
					}
					if id == nil {
						return true
					}
					s := site{File: rel, Line: fset.Position(id.Pos()).Line, Name: id.Name, Start: fset.Position(call.Pos()).Line}
					obj := info.Uses[id]
					if obj == nil {
						if rootID != nil {
							if pn, ok := info.Uses[rootID].(*types.PkgName); ok && !l.inProject(pn.Imported()) {
								s.Outside = true
							}
						}
					} else if obj.Pkg() == nil || !l.inProject(obj.Pkg()) {
						s.Outside = true
					} else {
						position := fset.Position(obj.Pos())
						file, _ := filepath.Rel(root, position.Filename)
						t := &target{File: file, Line: position.Line, Name: obj.Name(), Kind: "value"}
						switch o := obj.(type) {
						case *types.Func:
							t.Kind = "function"
							if sig, ok := o.Type().(*types.Signature); ok && sig.Recv() != nil {
								t.Kind = "method"
								if types.IsInterface(sig.Recv().Type()) {
									t.Dynamic = true
								}
							}
						case *types.TypeName:
							t.Kind = "type"
						}
						if position.Filename == "" || strings.HasPrefix(file, "..") {
							s.Outside = true
						} else {
							s.Target = t
						}
					}
					encoder.Encode(s)
					return true
				})
			}
		}
	}
}
