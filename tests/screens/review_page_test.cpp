// The rate button's review page: the build refuses an address that is not
// https or that would break out of its string; an empty address opens nothing.
#include "app/screens/review_page.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QProcess>
#include <QPushButton>
#include <QUrl>
#include <string>

#include "app/screens/options_view.h"
#include "platform/qt_test_application.h"
#include "screens/recording_options_owner.h"
#include "settings/device_class.h"

namespace {

// Stands in for the browser: the desktop hands web addresses to it.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // The handlers count for the whole process. Qt calls the slot by its name "open", so it has to
    // stay a slot of a Q_OBJECT class, and the moc file included at the end is needed.
    UrlCatcher() {
        for (const char* scheme : {"http", "https"}) QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    // Gives both schemes back, so that no later address is sent to a catcher that is gone.
    ~UrlCatcher() override {
        for (const char* scheme : {"http", "https"}) QDesktopServices::unsetUrlHandler(scheme);
    }
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.push_back(url); }
};

// Runs the CMake script once for each address; exit code 0 means accepted.
TEST(ReviewPageAddress, TheBuildTakesOnlyEmptyOrHttps) {
    struct Case {
        const char* address;
        bool accepted;
    };
    const Case cases[] = {
        {"", true},
        {"https://itunes.apple.com/WebObjects/MZStore.woa/wa/viewContentsUserReviews?id=1&pageNumber=0&sortOrdering=2"
         "&type=Purple+Software&mt=8",
         true},
        {"https://example.com", true},
        {"http://example.com/reviews", false},
        {"https://", false},
        {"https://example.com/\"); system(\"x", false},
        {"https://example.com/a b", false},
        {"https://example.com/a\\nb", false},
        {"https://example.com/'", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"example.com", false},
    };
    const QString script = QString(TEST_SOURCE_DIR) + "/cmake/review_page_address.cmake";
    for (const Case& c : cases) {
        QProcess cmake;
        // The -D definition has to come before -P, or the script does not see it. Arguments go as
        // a list without a shell, so quotes, blanks and backslashes reach CMake unchanged.
        cmake.start("cmake", {QString("-DREVIEW_PAGE_ADDRESS=") + c.address, "-P", script});
        ASSERT_TRUE(cmake.waitForFinished(60000)) << "cmake did not run";
        // The exit code means something only after a normal exit; a crash must not pass for a
        // refusal.
        EXPECT_EQ(cmake.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(cmake.exitCode() == 0, c.accepted) << c.address << "\n" << cmake.readAllStandardError().toStdString();
    }
}

TEST(ReviewPage, EmptyAddressLogsOneLineAndOpensNothing) {
    UrlCatcher browser;
    testing::internal::CaptureStderr();
    openReviewPage("");
    const std::string log = testing::internal::GetCapturedStderr();
    // Lets an opening that was merely queued reach the catcher before it is found empty.
    testsupport::drainEvents();
    EXPECT_TRUE(browser.opened.isEmpty());
    // Needed before the next line: for an empty log, size() - 1 wraps round to npos, which is also
    // what find() returns, and the comparison would hold.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.find('\n'), log.size() - 1) << "one line: " << log;
}

TEST(ReviewPage, AnAddressOpensInTheBrowser) {
    UrlCatcher browser;
    openReviewPage("https://example.com/reviews?id=1&pageNumber=0");
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_EQ(browser.opened[0], QUrl("https://example.com/reviews?id=1&pageNumber=0"));
}

TEST(ReviewPage, RateButtonOpensTheBuiltInAddress) {
    UrlCatcher browser;
    RecordingOptionsOwner owner;
    OptionsView screen("options", &owner);
    QWidget parent;
    ASSERT_NE(screen.loadView(&parent), nullptr);
    auto* rate = screen.view()->findChild<QPushButton*>("rateButton");
    ASSERT_NE(rate, nullptr);
    rate->click();
    // The address is fixed when the program is built, so the test follows whichever kind of build
    // it runs in.
    if (std::string(reviewPageAddress).empty()) {
        EXPECT_TRUE(browser.opened.isEmpty()) << "this build names no review page";
    } else {
        ASSERT_EQ(browser.opened.size(), 1);
        EXPECT_EQ(browser.opened[0], QUrl(reviewPageAddress));
    }
}

}  // namespace

#include "review_page_test.moc"
