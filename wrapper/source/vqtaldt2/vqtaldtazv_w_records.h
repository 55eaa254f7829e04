// CTALDTAZV_W_Records: the W reporting records of one DTAZV payment, an inner object of its
// payment record (CComInnerObject), so that its references count on the record and the file.
#pragma once

#include "classregistration.h"
#include "vqtaldtazvreportingrecords.h"

class CTALDTAZV_W_Records
    : public ReportingRecordCollection<CTALDTAZV_W_Records, ITALDTAZV_W_Records, ITALDTAZV_W_Record,
                                       &CLSID_TALDTAZV_W_Records, &IID_ITALDTAZV_W_Records> {
public:
    DECLARE_TAL_REGISTRY(CTALDTAZV_W_Records, "Veltrion.TALDTAZV_W_Records.1", "Veltrion.TALDTAZV_W_Records",
                         IDS_TALDTAZV_W_RECORDS_DESC)
    DECLARE_REPORTING_RECORDS_COM_MAP(CTALDTAZV_W_Records, ITALDTAZV_W_Records)
};
