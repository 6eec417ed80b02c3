/*
 * Makes the certificates, then registers their CA with the online library, then starts the
 * services with the trusted server pair; a failure of the first or last step ends it with error().
 */
#include "generationstandin.h"

#include "extratrust.h"

bool GenerationStandIn::start()
{
    if (!m_certs.generate()) {
        m_error = m_certs.error();
        return false;
    }
    Online::setExtraCaFile(m_certs.caFile().toStdString());
    ServicesProcess::Options options;
    options.cert = m_certs.server().cert;
    options.key = m_certs.server().key;
    options.dataFolder = m_data.filePath("data");
    if (!m_services.start(options)) {
        m_error = m_services.error();
        return false;
    }
    return true;
}
