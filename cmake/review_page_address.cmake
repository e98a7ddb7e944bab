# The address that the options screen's rate button opens: empty (the button
# opens nothing) or an https address. It is compiled in as a string literal,
# so quotes, backslashes and white space are refused here.
#
#   check_review_page_address("${REVIEW_PAGE_ADDRESS}")
#
# Run as a script it checks -DREVIEW_PAGE_ADDRESS=... alone:
#   cmake -DREVIEW_PAGE_ADDRESS=https://... -P cmake/review_page_address.cmake
function(check_review_page_address address)
  if(address STREQUAL "")
    return()
  endif()
  if(address MATCHES "[\"'\\\\ \t\r\n]")
    message(FATAL_ERROR "REVIEW_PAGE_ADDRESS must not hold quotes, backslashes or spaces: ${address}")
  endif()
  if(NOT address MATCHES "^https://[^/?#]+([/?#].*)?$")
    message(FATAL_ERROR "REVIEW_PAGE_ADDRESS must be empty or an https address: ${address}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  check_review_page_address("${REVIEW_PAGE_ADDRESS}")
endif()
