/*
 * Checks which strings pass as web addresses, and that opening one hands it to the desktop's URL
 * handling while file and script addresses are refused.
 */
#include "platform/shell/open_url.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QUrl>

#include "qt_test_application.h"

namespace {

TEST(WebAddress, OnlyHttpAndHttpsWithAHost) {
    struct Case {
        const char* address;
        bool web;
    };
    const Case cases[] = {
        {"https://itunes.apple.com/WebObjects/MZStore.woa/wa/viewContentsUserReviews?id=1&pageNumber=0", true},
        {"http://example.com", true},
        {"HTTPS://EXAMPLE.COM/a", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"mailto:someone@example.com", false},
        {"itms-apps://itunes.apple.com/app/id1", false},
        {"https://", false},
        {"example.com", false},
        {"/usr/bin/xterm", false},
        {"", false},
        {"http://exa mple.com", false},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::isWebAddress(c.address), c.web) << c.address;
}

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.push_back(url); }
};

TEST(WebAddress, OpensWebAddressesAndRefusesTheRest) {
    UrlCatcher catcher;
    // The desktop hands these schemes to the catcher instead of a browser.
    for (const char* scheme : {"http", "https", "file", "javascript"}) {
        // QDesktopServices calls the slot by its name, so UrlCatcher needs Q_OBJECT and the moc
        // include at the end.
        QDesktopServices::setUrlHandler(scheme, &catcher, "open");
    }
    EXPECT_TRUE(platform::openWebAddress("https://example.com/reviews?id=1"));
    EXPECT_FALSE(platform::openWebAddress("file:///etc/passwd"));
    EXPECT_FALSE(platform::openWebAddress("javascript:alert(1)"));
    // Handlers are registered for the whole process, and catcher is a local that dies with this
    // test.
    for (const char* scheme : {"http", "https", "file", "javascript"}) QDesktopServices::unsetUrlHandler(scheme);
    // Asserted rather than expected, since the next line indexes the list.
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened[0], QUrl("https://example.com/reviews?id=1"));
}

}  // namespace

#include "shell_open_url_test.moc"
