/*
 * Hands out the two build-time credentials, each as a new string.
 */
#include "app/ad_network_credentials.h"

std::string adNetworkAppIdentifier() { return AD_NETWORK_APP_IDENTIFIER; }

std::string adNetworkAppSignature() { return AD_NETWORK_APP_SIGNATURE; }
