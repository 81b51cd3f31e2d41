#include "support/CaseNames.h"
#include "support/EngineRunner.h"
#include "support/ProjectCalls.h"

#include <gtest/gtest.h>

// What an import hands on depends on where it stands: a require or import
// at module level (in any block of it) binds for the whole module and passes
// the module's names on to whoever imports it; one inside a function body
// binds only there and passes nothing on. Each case writes a small project,
// indexes it and asks for its first file.

namespace {

class ImportPlaces : public ::testing::TestWithParam<ProjectCallCase> {};

TEST_P(ImportPlaces, HandOnNamesOnlyFromModuleLevel)
{
    const ProjectCallCase& c = GetParam();
    EXPECT_EQ(projectCalls(c.files, CallDetail::EvidenceAndConfidence), c.calls);
}

INSTANTIATE_TEST_SUITE_P(
    ModuleObjects, ImportPlaces,
    ::testing::Values(
        // The mock hands on the database module; the user module it requires
        // inside a function is no part of what it exports.
        ProjectCallCase{
            "javaScriptMockOfAModule",
            {{"test/user.js", "const db = require('./mocks/databasemock');\n\n"
                              "async function check() {\n  return db.exists('key');\n}\n\n"
                              "async function count() {\n  return db.countAll();\n}\n"},
             {"test/mocks/databasemock.js",
              "module.exports = require('../../src/database');\n\n"
              "async function setup() {\n  require('../../src/user').startJobs();\n"
              "  await require('../../src/user').countAll();\n}\n"},
             {"src/database.js", "module.exports.exists = async function (key) {\n"
                                 "  return key.length > 0;\n};\n"},
             {"src/user.js", "const User = module.exports;\n\n"
                             "User.exists = async function (uid) {\n  return uid > 0;\n};\n"
                             "User.countAll = async function () {\n  return 0;\n};\n"
                             "User.startJobs = function () {};\n"}},
            // What no import hands on is left to its name alone.
            {"check: exists@database.js (import, high)",
             "count: countAll@user.js (unique-name, low)"}},
        ProjectCallCase{
            "javaScriptMixinsStay",
            {{"src/api.js", "const user = require('./user');\n\n"
                            "async function show(uid) {\n  return user.getUserField(uid);\n}\n\n"
                            "async function ban(uid) {\n  return user.ban(uid);\n}\n\n"
                            "async function view(uid) {\n  return user.show(uid);\n}\n"},
             {"src/user/index.js", "const User = module.exports;\n\n"
                                   "require('./data')(User);\n\n"
                                   "if (process.env.BANS) {\n  require('./bans')(User);\n}\n\n"
                                   "User.later = function () {\n"
                                   "  require('./jobs')(User);\n};\n"},
             {"src/user/data.js", "module.exports = function (User) {\n"
                                  "  User.getUserField = async function (uid) {\n"
                                  "    return uid;\n  };\n};\n"},
             {"src/user/bans.js", "module.exports = function (User) {\n"
                                  "  User.ban = async function (uid) {\n"
                                  "    return uid;\n  };\n};\n"},
             {"src/user/jobs.js", "module.exports = function (User) {\n"
                                  "  User.show = async function (uid) {\n"
                                  "    return uid;\n  };\n};\n"}},
            {"show: getUserField@data.js (import, high)", "ban: ban@bans.js (import, high)"}},
        ProjectCallCase{
            "typeScriptExportStar",
            {{"src/app.ts", "import { exists, purge } from './store';\n\n"
                            "export function check(key: string) {\n  return exists(key);\n}\n\n"
                            "export function clean() {\n  return purge();\n}\n"},
             {"src/store/index.ts", "export * from './keys';\n\n"
                                    "export function load() {\n"
                                    "  return require('./purge').purge();\n}\n"},
             {"src/store/keys.ts", "export function exists(key: string) {\n"
                                   "  return key.length > 0;\n}\n"},
             {"src/store/purge.ts", "export function purge() {\n  return 0;\n}\n"}},
            {"check: exists@keys.ts (import, high)", "clean: purge@purge.ts (unique-name, low)"}},
        // A module imported inside a function binds its names in that
        // function only; the same call elsewhere reaches nothing.
        ProjectCallCase{
            "pythonImportInAFunction",
            {{"app/jobs.py", "def setup():\n    from app.helpers import refresh\n"
                             "    return refresh()\n\n\n"
                             "def run():\n    return refresh()\n\n\n"
                             "if True:\n    from app.tools import tidy\n\n\n"
                             "def clean():\n    return tidy()\n"},
             {"app/helpers.py", "def refresh():\n    return 1\n"},
             {"app/tools.py", "def tidy():\n    return 2\n"},
             {"app/__init__.py", ""}},
            {"setup: refresh@helpers.py (import, high)", "clean: tidy@tools.py (import, high)"}}),
    NamedBy<&ProjectCallCase::label>());

} // namespace
