// The resource ids of the module: its string table and its DTDs. The ids stand only here; the
// resource script (resources/VQTALDT2.rc) and the code use the names.
#pragma once

// Class descriptions, registered as each class's default registry value.
#define IDS_TALDTAUSFILE_DESC 1
#define IDS_TALDTAZV_W_RECORDS_DESC 2
#define IDS_TALDTAUSRECORD_DESC 3
#define IDS_TALDTAZVRECORD_DESC 5
#define IDS_TALDTAZVFILE_DESC 6
#define IDS_TALDTAZV_W_RECORD_DESC 8
#define IDS_TALDTAZV_V_RECORDS_DESC 9
#define IDS_TALDTAZV_V_RECORD_DESC 10

// Messages: the invalid-value error (field id and value) and the refused reporting record.
#define IDS_INVALID_VALUE 4
#define IDS_REPORTING_RECORDS_UNSUPPORTED 7

// The DTDs that PutXML validates against, resources of type 23 (8-bit text).
#define IDR_DTAUS_DTD 203
#define IDR_DTAZV_DTD 204
