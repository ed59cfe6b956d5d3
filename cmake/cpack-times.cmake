# Read by CPack as it packs the Windows zip: its entries take their times
# from SOURCE_DATE_EPOCH, set to the last commit's time where the caller
# has not set it, so that two builds of the same sources give the same zip.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_IDSCAN_SOURCE_DATE_EPOCH}")
endif()
