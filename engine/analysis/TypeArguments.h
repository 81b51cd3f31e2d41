#pragma once

#include <QString>

// Whether the type arguments a construction writes fit a type's own type
// parameters: List<string> is not a class List declared without any. Shared
// by the links within one file and the resolution across files, so that both
// read a construction alike.

// How strictly a language ties the type arguments written at a construction
// to the type's own parameters.
enum class TypeArity {
    // A generic type is always named with its arguments, one per parameter (C#).
    Exact,
    // Written arguments match the parameters one for one; a raw name or an
    // empty list lets them be inferred (Java).
    ExactWhenWritten,
    // Arguments may be inferred, defaulted or packed; only a type without
    // parameters rules written ones out.
    Loose,
};

TypeArity typeArityOf(const QString& language);

// Whether a call that writes `arguments` type arguments (-1: no list) can
// make a type with `parameters` type parameters.
bool typeArgumentsFit(TypeArity arity, int arguments, int parameters);

// Types and their constructors take type arguments; a function or a
// component stands for itself.
bool takesTypeArguments(const QString& kind);
