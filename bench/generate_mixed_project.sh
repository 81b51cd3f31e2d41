#!/usr/bin/env bash
# Writes a mixed benchmark project shaped like a Qt desktop application: C++
# classes with Qt macros and their headers, Qt Linguist translation files
# (XML under the suffix .ts), scripts, TypeScript, Python, and a few badly
# damaged files of random tokens.
#
#   bench/generate_mixed_project.sh <folder> <file count>
set -euo pipefail
project=$1
count=$2
mkdir -p "$project"/{src,i18n,scripts,web,tools,broken}

# A stream of random tokens, twelve to a line, the same for the same seed.
tokens() {
    awk -v n="$1" -v seed="$2" 'BEGIN {
        count = split("a b ( ) { } [ ] ; , = + if for class def < > \" . * / # return 1 x function import from =>", t, " ")
        srand(seed)
        for (i = 0; i < n; i++) printf "%s%s", t[int(rand() * count) + 1], (i % 12 == 11 ? "\n" : " ")
    }'
}

translation() { # a Qt Linguist file of about 170 KB
    echo '<?xml version="1.0" encoding="utf-8"?>'
    echo '<!DOCTYPE TS>'
    echo "<TS version=\"2.1\" language=\"$1\">"
    echo '<context>'
    echo '    <name>MainWindow</name>'
    for ((m = 0; m < 900; m++)); do
        echo '    <message>'
        echo "        <location filename=\"../src/window$m.cpp\" line=\"$m\"/>"
        echo "        <source>Open the file number $m</source>"
        echo "        <translation>Datei Nummer $m oeffnen</translation>"
        echo '    </message>'
    done
    echo '</context>'
    echo '</TS>'
}

for ((i = 0; i < count; i++)); do
    case $((i % 10)) in
    0 | 1 | 2)
        cat > "$project/src/window$i.h" <<SRC
#pragma once
#include <QObject>
#include <QString>

class Window$i : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
public:
    explicit Window$i(QObject* parent = nullptr);
    QString title() const;
    void setTitle(const QString& title);
signals:
    void titleChanged();
public slots:
    void refresh();
private:
    QString m_title;
};
SRC
        cat > "$project/src/window$i.cpp" <<SRC
#include "window$i.h"
#include <QDebug>

Window$i::Window$i(QObject* parent) : QObject(parent) { refresh(); }

QString Window$i::title() const { return m_title; }

void Window$i::setTitle(const QString& title)
{
    if (m_title == title)
        return;
    m_title = title;
    emit titleChanged();
}

void Window$i::refresh()
{
    qDebug() << tr("Refreshing %1").arg(m_title);
    Q_EMIT titleChanged();
}
SRC
        ;;
    3) translation "lang$i" > "$project/i18n/app_$i.ts" ;;
    4 | 5)
        cat > "$project/scripts/module$i.js" <<SRC
import { helper } from './util.js';
export function load$i(url) {
  return fetch(url + '/items/$i').then((r) => r.json()).then((data) => helper(data));
}
export class View$i { render() { return load$i('/api'); } }
SRC
        ;;
    6)
        cat > "$project/web/service$i.ts" <<SRC
export interface Item$i { id: number; name: string; }
export class Service$i {
  constructor(private readonly base: string) {}
  async get(id: number): Promise<Item$i> {
    const res = await fetch(\`\${this.base}/items/\${id}\`);
    return (await res.json()) as Item$i;
  }
}
SRC
        ;;
    7 | 8)
        cat > "$project/tools/tool$i.py" <<SRC
import os
from typing import List


class Tool$i:
    def __init__(self, root: str):
        self.root = root

    def files(self) -> List[str]:
        return [os.path.join(self.root, name) for name in os.listdir(self.root)]


def main_$i(argv):
    return len(Tool$i(argv[0]).files())
SRC
        ;;
    9)
        suffixes=(js ts py cpp)
        tokens 60000 "$i" > "$project/broken/damaged$i.${suffixes[$(((i / 10) % 4))]}"
        ;;
    esac
done
echo "export function helper(x) { return x; }" > "$project/scripts/util.js"
