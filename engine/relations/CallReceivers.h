#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <utility>

#include "analysis/TypeArguments.h"

// What a call is made on, and which symbols of the file such a call may
// reach by name.
//
// A call written after ".", "->" or "?." goes through a receiver. Through
// this/self, or through the caller's own type by name, it may reach what a
// bare call reaches. Through a type of the file named outright (a static
// call, or a method of a fresh `new Type(...)`), it reaches that type's
// members only. Through anything else (a field, a local, a parameter, a
// call's result) the receiver's type is unknown: the call reaches no member
// of the caller's own type and no free symbol, only members of other types.
// A test is never the target of any call.

// The callee of one call: its name and, when written through a receiver,
// the receiver's text ("(expression)" or any other text when it is not a
// plain name).
struct CallName {
    CallName() = default;
    // A call named without receiver.
    CallName(QString calleeName) : name(std::move(calleeName)) {}
    CallName(QString calleeName, QString receiverText)
        : name(std::move(calleeName)), receiver(std::move(receiverText)), throughReceiver(true)
    {}

    QString name;
    QString receiver;
    bool throughReceiver = false;
    // Written through a path whose last part names a type (Type::make,
    // termcolor::StandardStream::stdout): `receiver` is that type.
    bool throughPath = false;
    // The type arguments written at the call (new Box<int>() writes one);
    // -1 when it writes no list.
    int typeArguments = -1;
    // The argument labels written at the call, in order ("" for an argument
    // without one), when the language makes them part of what is called
    // (Swift); with a trailing closure after them.
    bool labelsKnown = false;
    QStringList argumentLabels;
    bool trailingClosure = false;

    bool operator<(const CallName& other) const
    {
        if (name != other.name)
            return name < other.name;
        if (throughReceiver != other.throughReceiver)
            return !throughReceiver;
        if (throughPath != other.throughPath)
            return !throughPath;
        if (typeArguments != other.typeArguments)
            return typeArguments < other.typeArguments;
        return receiver < other.receiver;
    }
    bool operator==(const CallName& other) const
    {
        return name == other.name && throughReceiver == other.throughReceiver
               && throughPath == other.throughPath && typeArguments == other.typeArguments
               && receiver == other.receiver;
    }
};

// A call named without receiver.
inline CallName bareCallName(const QString& name)
{
    return CallName(name);
}

// A call through a path that ends in the type `typeName`.
CallName callNameThroughPath(const QString& name, const QString& typeName);

// The callee named by a callee text: its last identifier, through the text
// before a final ".", "->" or "?." ("obj.method", "this->run", "a?.b").
// A path whose last part names a type ("Type::make", "a::Type::make") is
// made through that type; other paths ("util::load", "\App\f") and plain
// names have no receiver.
CallName callNameFromCalleeText(const QString& calleeText);
// The same with the receiver given apart; a null or empty receiver node
// text with `throughReceiver` still counts as a receiver.
CallName callNameThrough(const QString& name, const QString& receiverText);

// Receivers that stand for the caller's own object or type (this, self,
// Self, cls, $this).
bool isSelfReceiver(const QString& receiver);

// Where the symbols of one file sit, by symbol key, for the receiver rules.
struct ReceiverScopes {
    bool collected = false;
    // The type (class, struct, impl's type, object, ...) that holds a
    // symbol, through any callables between them; empty for a free symbol
    // (top level, or in a module or namespace).
    QHash<QString, QString> containerOf;
    // The type a caller's receiver words refer to: its container, or the
    // symbol itself when it is a type.
    QHash<QString, QString> ownTypeOf;
    // The names of every type of the file.
    QSet<QString> typeNames;
    // Whether a call without receiver inside a type's member reaches that
    // type's members first (languages with an implicit self).
    bool implicitSelf = false;
    // How the type arguments of a construction must fit the type, and the
    // type parameters of each type and of each constructor named after its
    // type (missing: none).
    TypeArity typeArity = TypeArity::Loose;
    QHash<QString, int> typeParametersOf;
    // The word that names the caller's base class as a receiver (base in
    // C#, super in Java), and the class each type of the file extends, as
    // its header names it.
    QString baseWord;
    QHash<QString, QString> baseOf;
    // Every type each type of the file names as a base in its header, and
    // the type a nested type sits in: a member call reaches these after the
    // own type, and nothing else.
    QHash<QString, QStringList> basesOf;
    QHash<QString, QString> enclosingOf;
    // Whether a path may name a namespace as well as a type (C++): then only
    // a path ending in a type of the file limits the call to that type.
    bool namespacePaths = false;
    // Whether a member is reached only through a receiver, never by its bare
    // name, even from inside its type (scripts, Python, PHP, Go, Rust). These
    // languages rarely write a variable's type where it is bound, so a
    // receiver's type is seldom known either.
    bool membersNeedReceiver = false;
    // Whether a receiver may be a global of the host or a built-in object
    // of the language (console, Math, document in scripts): no member of the
    // file is called through one.
    bool hostGlobals = false;
    // Symbols no call may reach.
    QSet<QString> testKeys;
    // Whether calling a type constructs one (Item().label() in Python, Swift,
    // Kotlin): such a receiver names the type it makes.
    bool callConstructs = false;
};

// The type a receiver that calls one constructs: "Item()", "models.Item(a, b)",
// "Item.init(a)" give Item ("Self.init(a)" gives Self); empty unless the whole
// receiver is one call of a capitalised name or of its initialiser.
QString constructedTypeOfCall(const QString& receiver);

// Fills `scopes` from a finished symbol tree (members included).
void collectReceiverScopes(const QVariantList& symbols, ReceiverScopes& scopes);

// The types a call on `ownType`'s own object may reach, nearest first: the
// type, its bases through every level the file shows, and with
// `enclosing` the types it is nested in (and their bases). Bounded.
QStringList ownTypeChain(const QString& ownType, const ReceiverScopes& scopes, bool enclosing);

// How a call through `receiver` from a caller whose own type is `ownType`
// may reach its target.
enum class ReceiverReach {
    Any,      // as a bare call: no receiver, this/self, or the own type (whose
              // own members come first)
    TypeOnly, // only the members of `*typeName`
    Foreign,  // only members of types other than the own type
};
ReceiverReach receiverReach(const CallName& call, const QString& ownType,
                            const ReceiverScopes& scopes, QString* typeName);
