// WinInet's error numbers for libcurl's results.
#include "internet_internal.h"

namespace zun::inet {

namespace {

// The TLS peer check's verdict (OpenSSL's X509 verification codes) as the
// certificate error that WinInet reports.
DWORD certificateError(long verifyResult) {
  switch (verifyResult) {
    case 9:   // certificate not yet valid
    case 10:  // certificate has expired
      return ERROR_INTERNET_SEC_CERT_DATE_INVALID;
    case 62:  // host name mismatch
      return ERROR_INTERNET_SEC_CERT_CN_INVALID;
    case 0:
      // libcurl checks the host name itself after a chain that verified.
      return ERROR_INTERNET_SEC_CERT_CN_INVALID;
    case 23:  // revoked
      return ERROR_INTERNET_SEC_CERT_REVOKED;
    default:  // self-signed, unknown issuer, untrusted chain ...
      return ERROR_INTERNET_INVALID_CA;
  }
}

}  // namespace

DWORD errorFromCurl(CURLcode code, long verifyResult) {
  switch (code) {
    case CURLE_OK:
      return ERROR_SUCCESS;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    case CURLE_URL_MALFORMAT:
      return ERROR_INTERNET_INVALID_URL;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
      return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT:
      return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT:
      return ERROR_INTERNET_TIMEOUT;
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      return ERROR_INTERNET_CONNECTION_RESET;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    case CURLE_BAD_CONTENT_ENCODING:
      return ERROR_INTERNET_DECODING_FAILED;
    case CURLE_PEER_FAILED_VERIFICATION:
      return certificateError(verifyResult);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
      return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
    case CURLE_LOGIN_DENIED:
      return ERROR_INTERNET_LOGIN_FAILURE;
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_FTP_COULDNT_RETR_FILE:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_CANT_GET_HOST:
      return ERROR_INTERNET_EXTENDED_ERROR;
    case CURLE_OUT_OF_MEMORY:
      return ERROR_NOT_ENOUGH_MEMORY;
    case CURLE_ABORTED_BY_CALLBACK:
      return ERROR_INTERNET_OPERATION_CANCELLED;
    default:
      return ERROR_INTERNET_INTERNAL_ERROR;
  }
}

}  // namespace zun::inet
