/*
 * Looks the folder up during construction, so a later change of TEMP leaves an existing
 * component's path as it was.
 */
#include "app/tempfolder.h"

#include "platform/env.h"

TTempFolder::TTempFolder(vcl::TComponent* AOwner)
    : vcl::TComponent(AOwner), path_(platform::Temp_Folder()) {}
