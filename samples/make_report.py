#!/usr/bin/env python3
"""Writes samples/report.866: a short DOS-era report in cp866 with CR LF line ends, a table
drawn with box characters, and the Ctrl-Z that DOS editors put at the end of a text.

Writes beside it samples/report.1251, what fenwold must make of it: the text up to the Ctrl-Z
in windows-1251. The letters, digits and signs are Python's own cp1251 codec; the box
characters, which windows-1251 lacks, become the look-alikes of the published grid, listed by
hand in LOOK_ALIKES. Nothing of the programs is used.

Run once from the top of the repository; the results are committed as they stand.
"""

LINES = [
    "ОТЧЁТ О РАБОТЕ СКЛАДА",
    "",
    "Склад № 3, г. Самара. Составлен 14 марта 1994 г.",
    "",
    "За первый квартал поступило больше товара, чем было отпущено.",
    "Остатки на конец квартала приведены в таблице.",
    "",
    "┌────┬──────────────────────┬──────────┬──────────┐",
    "│ №  │ Наименование         │ Ед. изм. │ Остаток  │",
    "├────┼──────────────────────┼──────────┼──────────┤",
    "│ 1  │ Гвозди строительные  │ кг       │    412   │",
    "│ 2  │ Доска обрезная       │ м3       │     17   │",
    '│ 3  │ Краска "Эмаль"       │ л        │    250   │',
    "└────┴──────────────────────┴──────────┴──────────┘",
    "",
    "Заведующий складом ________ И. П. Щукин",
]

# The box characters of the table and the windows-1251 byte that stands for each (cp866 byte:
# windows-1251 byte, from the grid).
LOOK_ALIKES = {
    "┌": b"-",  # 218: 45
    "─": b"-",  # 196: 45
    "┬": b"T",  # 194: 84
    "┐": b"\xac",  # 191: 172, the not sign
    "│": b"\xa6",  # 179: 166, the broken bar
    "├": b"+",  # 195: 43
    "┼": b"+",  # 197: 43
    "┤": b"+",  # 180: 43
    "└": b"L",  # 192: 76
    "┴": b"+",  # 193: 43
    "┘": b"-",  # 217: 45
}


def to_win1251(text):
    return b"".join(LOOK_ALIKES.get(c) or c.encode("cp1251") for c in text)


def main():
    text = "".join(line + "\r\n" for line in LINES)
    with open("samples/report.866", "wb") as out:
        out.write(text.encode("cp866") + b"\x1a")
    with open("samples/report.1251", "wb") as out:
        out.write(to_win1251(text))


if __name__ == "__main__":
    main()
