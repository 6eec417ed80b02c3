#pragma once

namespace Online {
// Makes Qt's default SSL configuration trust what libcurl trusts: the system's store plus
// the build's extra CA (extraCaFile()), with the peer always verified. Both programs call
// it once at start-up, before any QNetworkAccessManager request.
void trustExtraCaInQt();
}
