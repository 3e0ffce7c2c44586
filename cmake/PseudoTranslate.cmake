# cmake -DIN=template.ts -DOUT=pseudo.ts -P PseudoTranslate.cmake
# Fills every message of a template with its own text in brackets, so a test can tell a text that
# went through the translation from one that did not.
file(READ ${IN} _ts)
string(REGEX REPLACE "<source>([^<]*)</source>([ \r\n]*)<translation type=\"unfinished\"></translation>"
       "<source>\\1</source>\\2<translation>⟦\\1⟧</translation>" _ts "${_ts}")
string(REPLACE "<TS version=\"2.1\">" "<TS version=\"2.1\" language=\"de\">" _ts "${_ts}")
file(WRITE ${OUT} "${_ts}")
