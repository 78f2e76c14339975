/*
 * EDIT THIS FILE WITH CAUTION  (d.h)
 *
 * It has been Tembrel-ed
 * From the definitions    d.def
 * and the template file   d.tpl
 */
# EDIT THIS FILE WITH CAUTION  (d.h)
#
# It has been Tembrel-ed
# From the definitions    d.def
# and the template file   d.tpl
{-
-- EDIT THIS FILE WITH CAUTION  (d.h)
--
-- It has been Tembrel-ed
-- From the definitions    d.def
-- and the template file   d.tpl
