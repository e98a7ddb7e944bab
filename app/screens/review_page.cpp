/*
 * Hands a review address to the desktop; the built-in one comes from a macro that the build may
 * define beforehand, as the fallback here applies only when it is undefined.
 */
#include "app/screens/review_page.h"

#include "platform/base/log.h"
#include "platform/shell/open_url.h"

#ifndef REVIEW_PAGE_ADDRESS
#define REVIEW_PAGE_ADDRESS ""
#endif

const char* const reviewPageAddress = REVIEW_PAGE_ADDRESS;

void openReviewPage(const std::string& address) {
    if (address.empty()) {
        platform::logLine("No review page address was built in; nothing to open");
        return;
    }
    // Whether the desktop opened it is not reported.
    platform::openWebAddress(address);
}
