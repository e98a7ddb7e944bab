#pragma once
#include <string>

// The store's page of user reviews for this application, fixed when the
// program is built (REVIEW_PAGE_ADDRESS); empty when the build names none.
extern const char* const reviewPageAddress;

// Opens `address` in the desktop's browser; an empty address opens nothing
// and logs one line. Main thread.
void openReviewPage(const std::string& address);
