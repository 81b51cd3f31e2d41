#include "support/EngineRunner.h"
#include "support/ProjectCalls.h"

#include <gtest/gtest.h>

// A Kotlin or Java import of one name from a package the project does not
// declare binds that name to a library: a bare call of it, or a call through
// it, never links to a namesake declared in another package of the project.
// An import that lies in one of the project's own packages (even when its
// folder does not follow the package), a wildcard import, a call with no
// import at all and the caller's inherited members still link.

namespace {

class OutsideImport : public ::testing::TestWithParam<ProjectCallCase> {};

TEST_P(OutsideImport, LeadsOutsideTheProject)
{
    const ProjectCallCase& c = GetParam();
    EXPECT_EQ(projectCalls(c.files), c.calls);
}

INSTANTIATE_TEST_SUITE_P(
    Languages, OutsideImport,
    ::testing::Values(
        ProjectCallCase{
            "kotlinLibraryFunctionTypeAndReceiver",
            {{"app/src/main/kotlin/com/example/app/ui/Screen.kt",
              "package com.example.app.ui\n\n"
              "import androidx.compose.ui.res.stringResource\n"
              "import androidx.compose.material3.Chip\n"
              "import org.lib.text.Formatter\n"
              "import com.example.core.loadThing\n"
              "import com.example.data.*\n\n"
              "fun show() {\n    stringResource(1)\n    Chip(2)\n    Formatter.format(3)\n"
              "    loadThing()\n    fetchAll()\n    tidyScreen()\n}\n"},
             {"app/src/androidTest/kotlin/com/example/testing/Strings.kt",
              "package com.example.testing\n\n"
              "fun stringResource(id: Int): String = \"\"\n\n"
              "class Chip(val id: Int)\n\n"
              "object Formatter {\n    fun format(value: Int): String = \"\"\n}\n"},
             {"core/src/main/kotlin/misc/Loader.kt",
              "package com.example.core\n\nfun loadThing(): Int = 1\n"},
             {"app/src/main/kotlin/com/example/app/data/Repo.kt",
              "package com.example.data\n\nfun fetchAll(): Int = 1\n"},
             {"app/src/main/kotlin/com/example/app/ui/Helpers.kt",
              "package com.example.app.ui\n\nfun tidyScreen(): Int = 1\n"}},
            {"show: fetchAll@Repo.kt (unique-name), loadThing@Loader.kt (unique-name), "
             "tidyScreen@Helpers.kt (package)"}},
        ProjectCallCase{
            "javaLibraryImportsInTheProjectsOwnSpace",
            {{"src/main/java/tech/jhipster/sample/web/UserResource.java",
              "package tech.jhipster.sample.web;\n\n"
              "import static org.lib.Checks.check;\n"
              "import tech.jhipster.web.util.HeaderUtil;\n"
              "import tech.jhipster.web.util.ResponseUtil;\n"
              "import tech.jhipster.sample.service.Mails;\n\n"
              "public class UserResource extends BaseResource {\n"
              "    void list() {\n        HeaderUtil.createAlert();\n        new ResponseUtil();\n"
              "        Mails.sendMail();\n        check();\n    }\n}\n"},
             {"src/main/java/tech/jhipster/sample/web/util/HeaderUtil.java",
              "package tech.jhipster.sample.web.util;\n\npublic class HeaderUtil {\n"
              "    public static void createAlert() {}\n}\n"},
             {"src/main/java/tech/jhipster/sample/web/util/ResponseUtil.java",
              "package tech.jhipster.sample.web.util;\n\npublic class ResponseUtil {\n"
              "    public ResponseUtil() {}\n}\n"},
             {"src/main/java/mail/Mails.java",
              "package tech.jhipster.sample.service;\n\npublic class Mails {\n"
              "    public static void sendMail() {}\n}\n"},
             {"src/main/java/tech/jhipster/sample/web/BaseResource.java",
              "package tech.jhipster.sample.web;\n\npublic class BaseResource {\n"
              "    protected void check() {}\n}\n"}},
            {"list: check@BaseResource.java (qualifier), sendMail@Mails.java (qualifier)"}}));

} // namespace
