#pragma once

#include "DocumentLoader.h"
#include "Errors.h"
#include "KelmoraApplication.h"
#include "PollTimer.h"
#include "Rezuraz_uded.h"
#include "TextView.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

// The message of the KelmoraError that call raises; empty when it raises none.
inline QString Message(const std::function<void()>& call) {
    try {
        call();
    } catch (const KelmoraError& error) {
        return error.Message();
    }
    return {};
}

// 2005-03-14 09:05:08 UTC.
inline constexpr std::time_t March2005 = 1110791108;

// A real window on the offscreen platform, with its settings file, program folder and current
// folder in a temporary directory, and every dialog answered by the test.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        previousSink_ = SetErrorSink([this](const QString& text) { errors.append(text); });
    }

    void TearDown() override {
        form.reset();
        SetErrorSink(previousSink_);
    }

    QString Path(const QString& name) const { return dir.filePath(name); }
    QString SettingsPath() const { return Path("kelmora.ini"); }

    // Writes a file and, when given, sets its modification time (seconds and nanoseconds).
    QString Write(const QString& name, const QByteArray& content, std::optional<std::time_t> seconds = March2005,
                  long nanoseconds = 0) {
        const QString path = Path(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        if (seconds) {
            const timespec times[2] = {{*seconds, nanoseconds}, {*seconds, nanoseconds}};
            EXPECT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        }
        return path;
    }

    // Sets a file's modification time, as a writer's change would.
    void SetModified(const QString& name, std::time_t seconds) {
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        EXPECT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(Path(name)).constData(), times, 0), 0);
    }

    QByteArray ReadBack(const QString& path) const {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return {};
        return file.readAll();
    }

    Dialogs FakeDialogs() {
        Dialogs d;
        d.InputBox = [this](QWidget*, const QString& caption, const QString& prompt, const QString& text) {
            inputCalls.append({caption, prompt, text});
            if (inputAnswers.empty()) return text;
            const QString answer = inputAnswers.front();
            inputAnswers.pop_front();
            return answer;
        };
        d.MessageBox = [this](QWidget*, const QString& text) { messages.append(text); };
        d.ConfirmWarning = [this](QWidget*, const QString& text) {
            confirmations.append(text);
            return confirmAnswer;
        };
        d.OpenFile = [this](QWidget*, OpenDialogState& state) {
            openCalls.append(state);
            if (!openAnswer) return false;
            state.FileName = *openAnswer;
            return true;
        };
        d.ChooseFont = [this](QWidget*, FontChoice& choice) {
            fontOffered = choice;
            if (!fontAnswer) return false;
            choice = *fontAnswer;
            return true;
        };
        d.EditHighlight = [this](QWidget*, HighlightChoice& choice) {
            highlightOffered = choice;
            if (!highlightAnswer) return false;
            choice.rules = *highlightAnswer;
            return true;
        };
        d.AskLine = [this](QWidget*, const QString& caption, const QString& prompt, const QString& text) {
            inputCalls.append({caption, prompt, text});
            std::optional<QString> answer;
            if (!lineAnswers.empty()) {
                answer = lineAnswers.front();
                lineAnswers.pop_front();
            }
            return answer;
        };
        return d;
    }

    // Starts the window as the program would, with arguments after the program name.
    TForm1& Start(const QStringList& arguments = {}) {
        form.reset();
        StartupArguments startup{arguments, dir.path(), SettingsPath(), dir.path() + u'/'};
        form = std::make_unique<TForm1>(startup, FakeDialogs());
        Loaded();
        return *form;
    }

    // The message of the error call raises, or else of the one its load reports when it ends
    // (shown by the window's handler, a period after it); empty when there is none.
    QString LoadMessage(const std::function<void()>& call) {
        const qsizetype before = errors.size();
        const QString raised = Message(call);
        if (!raised.isEmpty()) return raised;
        Loaded();
        if (errors.size() == before) return {};
        QString reported = errors.takeLast();
        if (reported.endsWith(u'.')) reported.chop(1);
        return reported;
    }

    // Waits until the window's look at the file and its load (every stat and read of the file
    // runs off the GUI thread) have finished and been shown, with the look it queues after; what a
    // user sees a moment after a tick. Fails the test if they do not finish in a minute.
    void Loaded() {
        const auto idle = [this] { return !form || (!form->Looking() && !form->Loader1->IsLoading()); };
        for (int round = 0; round < 6; ++round) {
            EXPECT_TRUE(QTest::qWaitFor(idle, 60'000));
            QCoreApplication::processEvents();
            if (idle()) return;
        }
    }

    // A tick of f's poll with its look at the file back and checked, as a tick was before the look
    // moved off the GUI thread: a load the check started may still run.
    void Tick(TForm1& f) {
        f.Timer1Timer();
        const QDeadlineTimer deadline(60'000);
        while (f.Looking() && !deadline.hasExpired()) {
            // One pass over what is there, so a load the check starts is seen under way.
            QCoreApplication::processEvents();
            if (f.Looking()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_FALSE(f.Looking());
    }

    // Closes the window as the user would, which saves the settings.
    void Close() {
        form->close();
        form.reset();
    }

    QString Panel0() const { return form->StatusPanel0->text(); }
    QString Panel1() const { return form->StatusPanel1->text(); }

    struct InputCall {
        QString caption, prompt, text;
    };

    QTemporaryDir dir;
    std::unique_ptr<TForm1> form;
    QStringList errors;
    QStringList messages;
    QStringList confirmations;
    bool confirmAnswer = true;
    std::optional<std::vector<HighlightRule>> highlightAnswer;
    HighlightChoice highlightOffered;
    std::deque<QString> inputAnswers;
    // The go-to-line box's answers in turn; nullopt, or none left: cancelled.
    std::deque<std::optional<QString>> lineAnswers;
    QList<InputCall> inputCalls;
    QList<OpenDialogState> openCalls;
    std::optional<QString> openAnswer;
    std::optional<FontChoice> fontAnswer;
    std::optional<FontChoice> fontOffered;

private:
    ErrorSink previousSink_;
};
