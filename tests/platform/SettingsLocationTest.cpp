/*
 * Tests where the settings file goes. SettingsFilePath puts it beside the executable, with the
 * last extension replaced by .ini, when that folder is present; otherwise, or for an executable
 * under /usr, it goes in a kelmora folder under the config home, taken from an absolute
 * XDG_CONFIG_HOME or else HOME/.config. EnsureFolderFor makes that folder before a save.
 * Environment changes are scoped and undone at the end of each scope.
 */
#include "ProfileFile.h"
#include "SettingsLocation.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <optional>
#include <ostream>

// Lets gtest print QString values in failure messages as quoted UTF-8 text.
static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Sets or clears one environment variable for the life of the object.
class ScopedEnv {
public:
    // The old value, or its absence, is recorded before the new one is applied, so the destructor
    // puts back exactly what was there.
    ScopedEnv(const char* name, std::optional<QByteArray> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = QByteArray(old);
        Apply(value);
    }
    ~ScopedEnv() { Apply(old_); }
    // Copies are deleted so only one object restores the variable.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // nullopt unsets the variable, while an empty array sets it to empty text; the config cases
    // need the two kept apart.
    void Apply(const std::optional<QByteArray>& value) {
        if (value)
            ::setenv(name_, value->constData(), 1);
        else
            ::unsetenv(name_);
    }
    const char* name_;
    std::optional<QByteArray> old_;
};

class SettingsLocationTest : public ::testing::Test {
protected:
    // A folder named a.b shows that a dot in a folder name is not taken for the extension.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("a.b")));
    }
    QString Root() const { return dir_.path(); }
    QTemporaryDir dir_;
};

TEST_F(SettingsLocationTest, BesideTheExecutableWithTheIniExtension) {
    struct Case {
        QString executable;
        QString expected;
    };
    const QString r = Root();
    const QString config = QStringLiteral("/config");
    // Only the last extension is replaced, a leading dot is not an extension, and a relative
    // executable gives a relative path.
    const Case cases[] = {
        {r + QStringLiteral("/kelmora"), r + QStringLiteral("/kelmora.ini")},
        {r + QStringLiteral("/a.b/kelmora"), r + QStringLiteral("/a.b/kelmora.ini")},
        {r + QStringLiteral("/kelmora.bin"), r + QStringLiteral("/kelmora.ini")},
        {r + QStringLiteral("/kelmora.x.y"), r + QStringLiteral("/kelmora.x.ini")},
        {r + QStringLiteral("/.kelmora"), r + QStringLiteral("/.kelmora.ini")},
        {QStringLiteral("kelmora.bin"), QStringLiteral("kelmora.ini")},
        // No folder to write the file in, and no file there: the per-user folder.
        {r + QStringLiteral("/missing/kelmora"), config + QStringLiteral("/kelmora/kelmora.ini")},
        {QString(), config + QStringLiteral("/kelmora/kelmora.ini")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SettingsFilePath(c.executable, config), c.expected) << c.executable.toStdString();
}

// XDG_CONFIG_HOME is used only when absolute; relative, empty or unset values fall back to
// HOME/.config. An executable whose folder exists still gets the file beside it.
TEST_F(SettingsLocationTest, ConfigHomeComesFromTheEnvironment) {
    struct Case {
        std::optional<QByteArray> xdg;
        QString expected;
    };
    const ScopedEnv home("HOME", QByteArray("/home/someone"));
    const Case cases[] = {
        {QByteArray("/xdg"), QStringLiteral("/xdg/kelmora/kelmora.ini")},
        {QByteArray("relative"), QStringLiteral("/home/someone/.config/kelmora/kelmora.ini")},
        {QByteArray(""), QStringLiteral("/home/someone/.config/kelmora/kelmora.ini")},
        {std::nullopt, QStringLiteral("/home/someone/.config/kelmora/kelmora.ini")},
    };
    const QString executable = Root() + QStringLiteral("/missing/kelmora");
    for (const Case& c : cases) {
        // Declared inside the loop, so each case restores the variable before the next sets it.
        const ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
        EXPECT_EQ(SettingsFilePath(executable), c.expected);
    }
    const ScopedEnv xdg("XDG_CONFIG_HOME", QByteArray("/xdg"));
    EXPECT_EQ(SettingsFilePath(Root() + QStringLiteral("/kelmora")), Root() + QStringLiteral("/kelmora.ini"));
}

// Calling EnsureFolderFor twice shows that an existing folder is no error; the save then succeeds
// in folders it made two levels deep.
TEST_F(SettingsLocationTest, PerUserFolderIsMadeBeforeTheSave) {
    const QString path = SettingsFilePath(QString(), Root() + QStringLiteral("/home/.config"));
    EnsureFolderFor(path);
    EnsureFolderFor(path);
    ProfileFile doc;
    doc.WriteBool(QStringLiteral("Form"), QStringLiteral("DelDialog"), true);
    ASSERT_TRUE(doc.Save(path));
    EXPECT_TRUE(QFile::exists(Root() + QStringLiteral("/home/.config/kelmora/kelmora.ini")));
    EXPECT_TRUE(ProfileFile::Load(path).ReadBool(QStringLiteral("Form"), QStringLiteral("DelDialog"), false));
}

// A plain file stands where a folder is needed: EnsureFolderFor returns without stopping the test,
// and the save then reports failure.
TEST_F(SettingsLocationTest, EnsureFolderForLeavesABlockedPathToTheSave) {
    QFile plain(Root() + QStringLiteral("/plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString path = Root() + QStringLiteral("/plain/kelmora/kelmora.ini");
    EnsureFolderFor(path);
    EXPECT_FALSE(ProfileFile().Save(path));
}

}  // namespace

// Passes the executable and config home directly, so the result rests on neither the environment
// nor what exists on disk.
TEST(SettingsLocationPackaged, AProgramUnderUsrKeepsItsSettingsPerUserEvenForRoot) {
    EXPECT_EQ(SettingsFilePath("/usr/lib/kelmora/kelmora", "/home/u/.config"), "/home/u/.config/kelmora/kelmora.ini");
}
