#pragma once

#include <QString>

// The display label of a Rust `use` path: its first segment (the crate, or
// std, crate, self, super), or the alias when the path renames its item.
// Braced groups are cut off first, so `crate::model::{User, Group}` is crate.
QString rustDependencyLabel(const QString& path);
